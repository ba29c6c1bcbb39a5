/*
 * Checks the byte layouts of the settings values. Each test encodes sample values, compares
 * substrings at fixed offsets with bytes built by Le32 and string literals, then decodes and
 * compares with the input. Boundary cases cover texts at and one past their limit, embedded NULs,
 * sizes just off the valid ones, and damaged general blocks, including the lenient reading of the
 * reserved bytes.
 */
#include "keyledger/directory/directory_settings.h"

#include <gtest/gtest.h>

#include <functional>

namespace kex::keyledger::directory {
namespace {

using namespace std::string_literals;

// Gives the four little-endian bytes of `v`: Le32(0x1234ABCD) is CD AB 34 12, matching the byte
// order the encoders write.
std::string Le32(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
          static_cast<char>(v >> 24)};
}

// Every field different from its default and from its neighbours.
ServerSettings SampleServer() {
  // Each integer has four distinct bytes, so a field written at a shifted offset or in the wrong
  // byte order fails the comparisons.
  ServerSettings s;
  s.directory_mode = true;
  s.server = "dc1.kex.test";
  s.port = 0x1234ABCD;
  s.current_credentials = true;
  s.user = "svc-kex";
  // The encoder ignores this text; the round trip clears it before comparing.
  s.password = "ignored: the sealed field is written";
  s.automatic = true;
  s.interval_minutes = 0x01020304;
  s.users_container = "OU=People,DC=kex,DC=test";
  s.groups_container = "OU=Groups,DC=kex,DC=test";
  return s;
}

PasswordField SampleField() {
  PasswordField f;
  // The bytes cycle through 0xA0 to 0xA6 and contain no zero, so a copy that stopped at a NUL or
  // was cut short would show.
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<char>(0xA0 + i % 7);
  return f;
}

TEST(DirectorySettingsTest, ServerFieldsAtTheirOffsets) {
  const PasswordField field = SampleField();
  Result<std::string> dbs = EncodeServer(SampleServer(), 2, field);
  ASSERT_TRUE(dbs.ok()) << dbs.status().ToString();
  ASSERT_EQ(dbs->size(), 1292u);
  struct Case {
    std::size_t at;
    std::string bytes;  // a text field's bytes include its terminating NUL
  };
  // Each text case includes its terminating NUL, so a missing terminator fails too.
  const Case cases[] = {
      {0, Le32(1)},
      {4, "dc1.kex.test\0"s},
      {260, Le32(0x1234ABCD)},
      {264, "\x01"s},
      {265, "svc-kex\0"s},
      {520, std::string(field.begin(), field.end())},
      {775, "\x01"s},
      {776, Le32(0x01020304)},
      {780, "OU=People,DC=kex,DC=test\0"s},
      {1035, "OU=Groups,DC=kex,DC=test\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(dbs->substr(c.at, c.bytes.size()), c.bytes);
  }
  // Text fields are zero after their text; the last byte of the value too.
  EXPECT_EQ(dbs->substr(4 + 13, 256 - 13), std::string(256 - 13, '\0'));
  // The groups container field runs from 1035 to 1292, and its 24-character text leaves the final
  // byte as padding.
  EXPECT_EQ(dbs->back(), '\0');

  Result<StoredServer> back = DecodeServer(*dbs);
  ASSERT_TRUE(back.ok()) << back.status().ToString();
  ServerSettings expected = SampleServer();
  // DecodeServer leaves the password empty and returns the raw field on its own.
  expected.password.clear();
  EXPECT_EQ(back->settings, expected);
  EXPECT_EQ(back->layout, 2);
  EXPECT_EQ(back->password_field, field);
}

TEST(DirectorySettingsTest, LayoutOneHasNoContainers) {
  ServerSettings s = SampleServer();
  const PasswordField field{};
  EXPECT_EQ(EncodeServer(s, 1, field).status().code(), Status::Code::kInvalidArgument);

  Result<std::string> layout2 = EncodeServer(s, 2, field);
  ASSERT_TRUE(layout2.ok());
  // A layout-1 value as an older writer stored it: the first 780 bytes.
  Result<StoredServer> old = DecodeServer(layout2->substr(0, 780));
  ASSERT_TRUE(old.ok()) << old.status().ToString();
  EXPECT_EQ(old->layout, 1);
  EXPECT_EQ(old->settings.server, "dc1.kex.test");
  EXPECT_EQ(old->settings.interval_minutes, 0x01020304);
  EXPECT_EQ(old->settings.users_container, "");
  EXPECT_EQ(old->settings.groups_container, "");

  s.users_container.clear();
  s.groups_container.clear();
  Result<std::string> layout1 = EncodeServer(s, 1, field);
  ASSERT_TRUE(layout1.ok()) << layout1.status().ToString();
  // Apart from the containers, the two layouts share every byte, so the layout-1 encoding equals
  // the first 780 bytes of layout 2.
  EXPECT_EQ(*layout1, layout2->substr(0, 780));
}

TEST(DirectorySettingsTest, OtherServerSizesAreDamage) {
  // The sizes sit one byte either side of 780 and 1292, plus 0 and 400 (the "GI" size), and each
  // must be refused.
  for (std::size_t size : {0u, 779u, 781u, 1291u, 1293u, 400u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(DecodeServer(std::string(size, '\0')).status().code(), Status::Code::kCorruption);
  }
}

TEST(DirectorySettingsTest, TextsMustFitTheirFields) {
  struct Case {
    const char* what;
    std::function<void(ServerSettings&, std::string)> set;
    std::size_t longest;
  };
  // Each longest value is the field size minus 1: 256 gives 255, 255 gives 254, and 257 gives 256.
  const Case cases[] = {
      {"server", [](ServerSettings& s, std::string t) { s.server = std::move(t); }, 255},
      {"user", [](ServerSettings& s, std::string t) { s.user = std::move(t); }, 254},
      {"users container", [](ServerSettings& s, std::string t) { s.users_container = std::move(t); }, 254},
      {"groups container", [](ServerSettings& s, std::string t) { s.groups_container = std::move(t); }, 256},
  };
  const PasswordField field{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServerSettings s = SampleServer();
    c.set(s, std::string(c.longest, 'x'));
    Result<std::string> fits = EncodeServer(s, 2, field);
    ASSERT_TRUE(fits.ok()) << fits.status().ToString();
    Result<StoredServer> back = DecodeServer(*fits);
    ASSERT_TRUE(back.ok());
    s.password.clear();
    // A full round trip at the longest length shows the text was not truncated and its NUL did not
    // spill into the next field.
    EXPECT_EQ(back->settings, s);  // nothing cut, the next field untouched

    c.set(s, std::string(c.longest + 1, 'x'));
    EXPECT_EQ(ValidateServerFields(s, 2).code(), Status::Code::kInvalidArgument);
    EXPECT_EQ(EncodeServer(s, 2, field).status().code(), Status::Code::kInvalidArgument);
    // The literal has the `s` suffix so that the embedded NUL stays part of the string and reaches
    // CheckFits.
    c.set(s, "a\0b"s);
    EXPECT_EQ(ValidateServerFields(s, 2).code(), Status::Code::kInvalidArgument);
  }
}

TEST(DirectorySettingsTest, GeneralBlock) {
  GeneralBlock g;
  g.layout = 2;
  g.map_present = 1;
  g.map_count = 391;
  g.tls = TlsMode::kLdaps;
  g.ca_file = "/etc/kex/ca.pem";
  g.last = {-3, {2025, 1, 4, 2, 3, 4, 5, 6}, 10, 20, 30, 40};
  Result<std::string> gi = EncodeGeneral(g);
  ASSERT_TRUE(gi.ok()) << gi.status().ToString();
  ASSERT_EQ(gi->size(), 400u);
  struct Case {
    std::size_t at;
    std::string bytes;
  };
  const Case cases[] = {
      {0, Le32(2)},
      {4, Le32(1)},
      {8, Le32(391)},
      {12, "\x01"s},
      {16, "/etc/kex/ca.pem\0"s},
      {272, Le32(static_cast<uint32_t>(-3))},
      {276, "\xE9\x07\x01\x00\x04\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00"s},
      {292, Le32(10) + Le32(20) + Le32(30) + Le32(40)},
      {308, std::string(400 - 308, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(gi->substr(c.at, c.bytes.size()), c.bytes);
  }
  Result<GeneralBlock> back = DecodeGeneral(*gi);
  ASSERT_TRUE(back.ok()) << back.status().ToString();
  EXPECT_EQ(*back, g);

  g.ca_file = std::string(256, 'c');
  // 256 characters need 257 bytes with the terminator, one more than the CA field holds.
  EXPECT_EQ(EncodeGeneral(g).status().code(), Status::Code::kInvalidArgument);
}

TEST(DirectorySettingsTest, DamagedGeneralBlock) {
  Result<std::string> good = EncodeGeneral(GeneralBlock{});
  ASSERT_TRUE(good.ok());
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Patches `b` over a copy of the default block at `at`, leaving `good` unchanged for the next
  // case.
  auto with = [&](std::size_t at, const std::string& b) { return std::string(*good).replace(at, b.size(), b); };
  // 0xFFFFFFFF reads back as -1, and 100001 is one above kMaxGroupMapEntries; both must be
  // Corruption.
  const Case cases[] = {
      {"short", good->substr(0, 399)},
      {"long", *good + '\0'},
      {"layout 0", with(0, Le32(0))},
      {"layout 3", with(0, Le32(3))},
      {"negative count", with(8, Le32(0xFFFFFFFF))},
      {"absurd count", with(8, Le32(100001))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeGeneral(c.bytes).status().code(), Status::Code::kCorruption);
  }
  // Bytes an older writer left in the reserved part do not fail the block;
  // an unknown protection byte reads as the strict choice.
  Result<GeneralBlock> reserved = DecodeGeneral(with(12, std::string(400 - 12, '\x7F')));
  ASSERT_TRUE(reserved.ok()) << reserved.status().ToString();
  EXPECT_EQ(reserved->tls, TlsMode::kStartTls);
}

TEST(DirectorySettingsTest, GroupMapEntries) {
  // Level 9 is not one of the kLevelCode values, yet it encodes and decodes unchanged, since
  // neither function checks codes.
  const std::vector<GroupMapEntry> map = {
      {"{67452301-AB89-EFCD-0123-456789ABCDEF}", 3},
      {"{00000000-0000-0000-0000-000000000001}", 1},
      {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", 9},
  };
  Result<std::string> gm = EncodeGroupMap(map);
  ASSERT_TRUE(gm.ok());
  ASSERT_EQ(gm->size(), 3 * 41u);
  // Each 38-character GUID text is padded by two NULs to 40 bytes, then followed by its level
  // byte, for 41 bytes in all.
  EXPECT_EQ(gm->substr(0, 41), map[0].guid_text + "\0\0\x03"s);
  EXPECT_EQ(gm->substr(41, 41), map[1].guid_text + "\0\0\x01"s);
  EXPECT_EQ(gm->substr(82, 41), map[2].guid_text + "\0\0\x09"s);
  Result<std::vector<GroupMapEntry>> back = DecodeGroupMap(*gm);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, map);

  // 40 bytes is not a multiple of 41, so the value is refused even though it holds no complete
  // entry.
  EXPECT_EQ(DecodeGroupMap(gm->substr(0, 40)).status().code(), Status::Code::kCorruption);
  // A 40-character text leaves no room for its terminator in the 40-byte field.
  EXPECT_EQ(EncodeGroupMap(std::vector<GroupMapEntry>{{std::string(40, 'x'), 1}}).status().code(),
            Status::Code::kInvalidArgument);
  // An empty map encodes to an empty value rather than failing.
  Result<std::string> empty = EncodeGroupMap({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
}

}  // namespace
}  // namespace kex::keyledger::directory
