#include "gatekeep/settings/failover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gatekeep/settings/server_info_frame.h"
#include "gatekeep/settings/server_settings.h"
#include "gatekeep/settings/settings_test_util.h"

namespace kex::gatekeep {
namespace {

using FailoverTest = SettingsTest;

FailoverEntry Entry(int32_t port, std::string id, std::string pw, std::string address) {
  FailoverEntry e;
  e.port = port;
  e.authorized_id = std::move(id);
  e.authorized_password = std::move(pw);
  e.address = std::move(address);
  return e;
}

// A stored value made from a plain record, enciphered with a fresh cipher.
std::string Enciphered(FailoverRecord rec, BoundCipher cipher) {
  EXPECT_TRUE(cipher.EncryptInPlace({reinterpret_cast<uint8_t*>(&rec), sizeof(rec)}).ok());
  return std::string(reinterpret_cast<const char*>(&rec), sizeof(rec));
}

FailoverRecord PlainRecord(uint16_t version) {
  FailoverRecord rec;
  std::memset(&rec, 0, sizeof(rec));
  rec.port = 4100;
  rec.version = version;
  std::strcpy(rec.authorized_id, "backup");
  std::strcpy(rec.authorized_password, "secret");
  std::strcpy(rec.address, "10.1.2.3");
  return rec;
}

TEST_F(FailoverTest, RoundTripAndStoredForm) {
  BoundCipher writer = FreshCipher();
  FailoverEntries entries{Entry(3700, "Id0", "Pw0", "backup.example"), FailoverEntry{}};
  ASSERT_TRUE(SaveFailoverEntries(*hklm_, writer, clock_, entries).ok());

  auto v0 = hklm_->QueryBinary(kMainKey, "AutoFailover_0");
  auto v1 = hklm_->QueryBinary(kMainKey, "AutoFailover_1");
  ASSERT_TRUE(v0.ok() && v1.ok());
  ASSERT_EQ(v0->size(), 384u);
  EXPECT_TRUE(v1->empty());  // unused entry

  FailoverRecord rec;
  std::memcpy(&rec, v0->data(), sizeof(rec));
  BoundCipher fresh = FreshCipher();
  ASSERT_TRUE(fresh.DecryptInPlace({reinterpret_cast<uint8_t*>(&rec), sizeof(rec)}).ok());
  EXPECT_EQ(rec.port, 3700);
  EXPECT_EQ(rec.version, 8300);
  EXPECT_STREQ(rec.address, "backup.example");
  EXPECT_EQ(rec.written2, platform::LocalNow(clock_));

  // A second save in the same run (chained) and a read in a new run.
  entries[1] = Entry(3800, "Id1", "Pw1", "10.0.0.9");
  ASSERT_TRUE(SaveFailoverEntries(*hklm_, writer, clock_, entries).ok());
  BoundCipher reader = FreshCipher();
  FailoverEntries back;
  ASSERT_TRUE(LoadFailoverEntries(*hklm_, reader, &back).ok());
  EXPECT_EQ(back[0], entries[0]);
  EXPECT_EQ(back[1], entries[1]);
}

TEST_F(FailoverTest, LoadTakesOnlyWellFormedRecords) {
  struct Case {
    const char* what;
    std::string stored;
    bool taken;
  };
  FailoverRecord unterminated = PlainRecord(8300);
  std::memset(unterminated.address, 'a', sizeof(unterminated.address));
  const std::string good = Enciphered(PlainRecord(8300), FreshCipher());
  const Case cases[] = {
      {"version 8300", good, true},
      {"version 8100", Enciphered(PlainRecord(8100), FreshCipher()), true},
      {"version 8099", Enciphered(PlainRecord(8099), FreshCipher()), false},
      {"383 bytes", good.substr(0, 383), false},
      {"385 bytes", good + '\0', false},
      {"unterminated address", Enciphered(unterminated, FreshCipher()), false},
  };
  ASSERT_TRUE(hklm_->CreateKey(kMainKey).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(hklm_->SetBinary(kMainKey, "AutoFailover_0", "").ok());
    ASSERT_TRUE(hklm_->SetBinary(kMainKey, "AutoFailover_1", c.stored).ok());
    BoundCipher reader = FreshCipher();
    FailoverEntries back;
    back[1].address = "left over";
    Status st = LoadFailoverEntries(*hklm_, reader, &back);
    EXPECT_FALSE(back[0].used());
    if (c.taken) {
      EXPECT_TRUE(st.ok()) << st.ToString();
      EXPECT_EQ(back[1], Entry(4100, "backup", "secret", "10.1.2.3"));
    } else {
      EXPECT_FALSE(st.ok());
      EXPECT_NE(st.message().find("AutoFailover_1"), std::string::npos) << st.message();
      EXPECT_FALSE(back[1].used());
    }
  }
}

TEST_F(FailoverTest, EntryChecks) {
  struct Case {
    FailoverEntry entry;
    bool ok;
  };
  const Case cases[] = {
      {Entry(1, "id", "", "h"), true},
      {Entry(65535, std::string(32, 'i'), std::string(32, 'p'), std::string(261, 'a')), true},
      {Entry(3663, "id", "pw", ""), false},
      {Entry(0, "id", "pw", "h"), false},
      {Entry(65536, "id", "pw", "h"), false},
      {Entry(3663, "", "pw", "h"), false},
      {Entry(3663, std::string(33, 'i'), "pw", "h"), false},
      {Entry(3663, "id", std::string(33, 'p'), "h"), false},
      {Entry(3663, "id", "pw", std::string(262, 'a')), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.address.substr(0, 8) + ":" + std::to_string(c.entry.port) + " " +
                 c.entry.authorized_id.substr(0, 4));
    EXPECT_EQ(ValidateFailoverEntry(c.entry).ok(), c.ok);
  }
  // A save with one bad used entry writes nothing.
  BoundCipher writer = FreshCipher();
  FailoverEntries bad{Entry(3663, "id", "pw", "h"), Entry(0, "id", "pw", "h")};
  EXPECT_EQ(SaveFailoverEntries(*hklm_, writer, clock_, bad).code(),
            Status::Code::kInvalidArgument);
  EXPECT_FALSE(*hklm_->KeyExists(kMainKey));
}

TEST_F(FailoverTest, SavesOnlyWhenAnEntryChanged) {
  BoundCipher writer = FreshCipher();
  FailoverEntries current{Entry(3663, "Gate", "Word", "Host.Example"), FailoverEntry{}};
  struct Case {
    const char* what;
    FailoverEntries edited;
    bool changed;
  };
  const Case cases[] = {
      {"same but for case", {Entry(3663, "GATE", "word", "host.example"), FailoverEntry{}}, false},
      {"port", {Entry(3664, "Gate", "Word", "Host.Example"), FailoverEntry{}}, true},
      {"second entry added",
       {Entry(3663, "Gate", "Word", "Host.Example"), Entry(1, "x", "y", "z")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)hklm_->DeleteKey(kMainKey);
    FailoverEntries mine = current;
    auto changed = SaveFailoverEntriesIfChanged(*hklm_, writer, clock_, c.edited, &mine);
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(*changed, c.changed);
    EXPECT_EQ(*hklm_->KeyExists(kMainKey), c.changed);
    EXPECT_TRUE(SameFailoverEntries(mine, c.changed ? c.edited : current));
  }
  // A refused save leaves the entries in memory as they were.
  FailoverEntries mine = current;
  FailoverEntries edited{Entry(3663, "", "Word", "Host.Example"), FailoverEntry{}};
  EXPECT_FALSE(SaveFailoverEntriesIfChanged(*hklm_, writer, clock_, edited, &mine).ok());
  EXPECT_EQ(mine[0], current[0]);
}

int32_t Int32At(const std::array<uint8_t, 1024>& b, std::size_t off) {
  return static_cast<int32_t>(b[off] | b[off + 1] << 8 | b[off + 2] << 16 |
                              static_cast<uint32_t>(b[off + 3]) << 24);
}
std::string TextAt(const std::array<uint8_t, 1024>& b, std::size_t off) {
  return reinterpret_cast<const char*>(b.data() + off);
}

TEST(ServerInfoFrameTest, FilledFrameBytes) {
  FailoverEntries entries{Entry(3700, "id-one", "pw-one", "one.example"),
                          Entry(3800, std::string(40, 'I'), "pw-two", std::string(300, 'a'))};
  const auto b = ServerInfoBytes(BuildServerInfo(entries, true));
  EXPECT_EQ(Int32At(b, 0), 1041);
  EXPECT_EQ(b[4] | b[5] << 8, 8300);
  EXPECT_EQ(Int32At(b, 8), 3700);
  EXPECT_EQ(Int32At(b, 12), 3800);
  EXPECT_EQ(TextAt(b, 20), "id-one");
  EXPECT_EQ(TextAt(b, 53), std::string(32, 'I'));  // cut to 32
  EXPECT_EQ(TextAt(b, 120), "pw-one");
  EXPECT_EQ(TextAt(b, 153), "pw-two");
  EXPECT_EQ(TextAt(b, 220), "one.example");
  EXPECT_EQ(TextAt(b, 482), std::string(261, 'a'));  // cut to 261
  for (auto [from, to] : {std::pair{6, 8}, {16, 20}, {86, 120}, {186, 220}, {744, 1024}}) {
    for (int i = from; i < to; ++i) EXPECT_EQ(b[i], 0) << i;
  }
}

TEST(ServerInfoFrameTest, EmptyEntriesGiveZeroSlots) {
  FailoverEntries entries{Entry(3700, "id", "pw", "host"), Entry(3663, "", "", "")};
  struct Case {
    bool fill;
    int used_slots;
  };
  for (Case c : {Case{false, 0}, Case{true, 1}}) {
    SCOPED_TRACE(c.fill);
    const auto b = ServerInfoBytes(BuildServerInfo(entries, c.fill));
    EXPECT_EQ(Int32At(b, 0), 1041);
    EXPECT_EQ(b[4] | b[5] << 8, 8300);
    EXPECT_EQ(Int32At(b, 8), c.used_slots ? 3700 : 0);
    EXPECT_EQ(TextAt(b, 220), c.used_slots ? "host" : "");
    EXPECT_EQ(Int32At(b, 12), 0);
    for (int i = 6; i < 1024; ++i) {
      bool slot0 = i == 8 || i == 9 || (i >= 20 && i < 53) || (i >= 120 && i < 153) ||
                   (i >= 220 && i < 482);
      if (!slot0 || !c.used_slots) {
        EXPECT_EQ(b[i], 0) << i;
      }
    }
  }
}

}  // namespace
}  // namespace kex::gatekeep
