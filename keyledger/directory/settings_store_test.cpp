/*
 * Exercises the directory settings store against a registry rooted in a temporary directory,
 * mostly through a fake cipher and, where sealing must really happen, through CMyCAPI instances
 * built on a temp root. Each test saves, edits or damages raw values with Put, then checks what
 * LoadDirectorySettings, DirectoryModeConfigured, the pass-time calls and WriteLastPass report.
 * The pass-time tests depend on the order save, WritePassTime, save, so that the second save is
 * judged against the stored settings. ValidateSettings is tested on its own, without a registry.
 */
#include "keyledger/directory/settings_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/keyset/capi.h"
#include "keyledger/directory/guid_text.h"
#include "keyledger/directory/split_values.h"
#include "keyledger/store/registry_copy_fake_cipher.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger::directory {
namespace {

using FakeCipher = keyledger::testing::FakeKeySetCipher;
using namespace std::string_literals;

// The first two bytes carry n low byte first, so texts differ for every n from 0 to 65535; only
// byte 15 is fixed.
std::string GroupGuid(int n) {
  Guid g{};
  g[0] = static_cast<uint8_t>(n);
  g[1] = static_cast<uint8_t>(n >> 8);
  g[15] = 0xAA;
  return GuidText(g);
}

// Levels cycle 1, 2, 3 through 1 + i % 3, so no entry is unmapped (code 0). With the default three
// groups, ValidateSettings finds nothing wrong, which is the "valid" case below.
DirectorySettings Sample(int groups = 3) {
  DirectorySettings s;
  s.general.tls = TlsMode::kLdaps;
  s.general.ca_file = "/etc/kex/directory-ca.pem";
  s.server.directory_mode = true;
  s.server.server = "dc1.kex.test";
  s.server.port = 636;
  s.server.user = "CN=svc-kex,OU=Service,DC=kex,DC=test";
  s.server.password = "Service-Pa55word";
  s.server.automatic = true;
  s.server.interval_minutes = 15;
  s.server.users_container = "OU=People,DC=kex,DC=test";
  s.server.groups_container = "OU=Groups,DC=kex,DC=test";
  for (int i = 0; i < groups; ++i) s.group_map.push_back({GroupGuid(i), static_cast<uint8_t>(1 + i % 3)});
  return s;
}

// Each test gets a fresh TempRoot, so no registry values carry over from one test to the next.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<platform::Registry>> reg =
        platform::Registry::Open(root_.root(), platform::Hive::kLocalMachine);
    ASSERT_TRUE(reg.ok()) << reg.status().ToString();
    reg_ = std::move(reg).value();
  }

  // The settings as a load gives them back after a save of `s`.
  static DirectorySettings Saved(DirectorySettings s) {
    s.general.layout = 2;
    s.general.map_present = s.group_map.empty() ? 0 : 1;
    s.general.map_count = static_cast<int32_t>(s.group_map.size());
    return s;
  }
  // Any failure, not only NotFound, reads as "<absent>", so a comparison with it also passes when
  // the query failed for another reason.
  std::string Value(std::string_view name) {
    Result<std::string> v = reg_->QueryBinary(kSettingsKey, name);
    return v.ok() ? *v : "<absent>";
  }
  void Put(std::string_view name, const std::string& bytes) {
    ASSERT_TRUE(reg_->CreateKey(kSettingsKey).ok());
    ASSERT_TRUE(reg_->SetBinary(kSettingsKey, name, bytes).ok());
  }
  // A layout-1 "GI" and "DBS" as an older writer stored them: the password in
  // clear, no group map.
  void PutOlderSettings(std::string_view password) {
    GeneralBlock g;
    g.layout = 1;
    Put("GI", *EncodeGeneral(g));
    ServerSettings s;
    s.directory_mode = true;
    s.server = "old-dc";
    s.user = "svc";
    PasswordField clear{};
    std::copy(password.begin(), password.end(), clear.begin());
    Put("DBS", *EncodeServer(s, 1, clear));
  }
  bool HasPassTime() { return ReadPassTime(*reg_).has_value(); }

  kex::testing::TempRoot root_;
  std::unique_ptr<platform::Registry> reg_;
  FakeCipher cipher_;
  const platform::SystemTime pass_time_{2025, 3, 1, 10, 11, 12, 13, 0};
};

// 391 entries of 41 bytes make 16031 bytes of map. That is more than kSplitChunkSize, so "GM" is
// stored as "GM-1" (16000 bytes) and "GM-2" (31 bytes), and the plain "GM" is absent.
TEST_F(SettingsStoreTest, RoundTripWithARealCipher) {
  CMyCAPI cipher(root_.root());
  const DirectorySettings s = Sample(391);  // a group map that is split
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher, s).ok());
  EXPECT_EQ(Value("GI").size(), 400u);
  EXPECT_EQ(Value("DBS").size(), 1292u);
  EXPECT_EQ(Value("GM"), "<absent>");
  EXPECT_EQ(Value("GM-1").size(), 16000u);
  EXPECT_EQ(Value("GM-2").size(), 31u);
  // Sealing means the clear password must not appear anywhere in the stored bytes.
  EXPECT_EQ(Value("DBS").find(s.server.password), std::string::npos);
  EXPECT_EQ(Value("DBS")[520], '\x01');

  // The load uses a separate cipher object, so the password is opened by a different instance from
  // the one that sealed it.
  CMyCAPI other(root_.root());  // another process
  Result<DirectorySettings> back = LoadDirectorySettings(*reg_, other);
  ASSERT_TRUE(back.ok()) << back.status().ToString();
  EXPECT_EQ(*back, Saved(s));
  EXPECT_TRUE(DirectoryModeConfigured(*reg_));
}

// The save with three groups first creates "GM", so the second save is what must remove it.
TEST_F(SettingsStoreTest, EmptyGroupMapLeavesNoValue) {
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, Sample(3)).ok());
  ASSERT_NE(Value("GM"), "<absent>");
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, Sample(0)).ok());
  EXPECT_EQ(Value("GM"), "<absent>");
  Result<DirectorySettings> back = LoadDirectorySettings(*reg_, cipher_);
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->group_map.empty());
  EXPECT_FALSE(back->group_map_unreadable);
}

// A layout-1 load yields the clear password and an empty users container. Saving those loaded
// settings rewrites "DBS" in the 1292-byte layout 2 with the password sealed, and a reload still
// yields the same password.
TEST_F(SettingsStoreTest, OlderClearTextSettingsAreSealedAtTheNextSave) {
  PutOlderSettings("OldClearPass");
  Result<DirectorySettings> old = LoadDirectorySettings(*reg_, cipher_);
  ASSERT_TRUE(old.ok()) << old.status().ToString();
  EXPECT_EQ(old->general.layout, 1);
  EXPECT_EQ(old->server.server, "old-dc");
  EXPECT_EQ(old->server.password, "OldClearPass");
  EXPECT_EQ(old->server.users_container, "");
  EXPECT_TRUE(DirectoryModeConfigured(*reg_));

  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, *old).ok());
  EXPECT_EQ(Value("DBS").size(), 1292u);
  EXPECT_EQ(Value("DBS")[520], '\x01');
  EXPECT_EQ(Value("DBS").find("OldClearPass"), std::string::npos);
  Result<DirectorySettings> now = LoadDirectorySettings(*reg_, cipher_);
  ASSERT_TRUE(now.ok());
  EXPECT_EQ(now->general.layout, 2);
  EXPECT_EQ(now->server.password, "OldClearPass");
}

TEST_F(SettingsStoreTest, PassTimeGoesWhenThePassWouldReadOtherThings) {
  struct Case {
    const char* what;
    std::function<void(DirectorySettings&)> edit;
    bool kept;
  };
  // `kept` means the pass time "PI" survives the save. Reordering, the case of a GUID text and
  // adding a code-0 entry leave the set of mapped (GUID, level) pairs unchanged. Setting an
  // existing entry to 0 drops a pair from that set, so it forces a full pass.
  const Case cases[] = {
      {"nothing", [](DirectorySettings&) {}, true},
      {"interval", [](DirectorySettings& s) { s.server.interval_minutes = 30; }, true},
      {"automatic", [](DirectorySettings& s) { s.server.automatic = false; }, true},
      {"password", [](DirectorySettings& s) { s.server.password = "New-Pa55"; }, true},
      {"TLS and CA file", [](DirectorySettings& s) { s.general.tls = TlsMode::kStartTls, s.general.ca_file = ""; },
       true},
      {"directory mode", [](DirectorySettings& s) { s.server.directory_mode = false; }, true},
      {"map reordered", [](DirectorySettings& s) { std::swap(s.group_map[0], s.group_map[2]); }, true},
      {"map GUID in lower case",
       [](DirectorySettings& s) {
         for (char& ch : s.group_map[1].guid_text) ch = static_cast<char>(std::tolower(ch));
       },
       true},
      {"unmapped entry added", [](DirectorySettings& s) { s.group_map.push_back({GroupGuid(77), 0}); }, true},
      {"map level changed", [](DirectorySettings& s) { s.group_map[0].level_code = 3; }, false},
      {"map entry added", [](DirectorySettings& s) { s.group_map.push_back({GroupGuid(77), 1}); }, false},
      {"map entry removed", [](DirectorySettings& s) { s.group_map.pop_back(); }, false},
      {"map entry unmapped", [](DirectorySettings& s) { s.group_map[1].level_code = 0; }, false},
      {"server", [](DirectorySettings& s) { s.server.server = "dc2.kex.test"; }, false},
      {"port", [](DirectorySettings& s) { s.server.port = 3269; }, false},
      {"users container", [](DirectorySettings& s) { s.server.users_container = "DC=kex,DC=test"; }, false},
      {"groups container", [](DirectorySettings& s) { s.server.groups_container = ""; }, false},
      {"user", [](DirectorySettings& s) { s.server.user = "CN=other,DC=kex,DC=test"; }, false},
      {"current credentials", [](DirectorySettings& s) { s.server.current_credentials = true; }, false},
  };
  // Each case first saves `before`, so the stored settings are the ones the second save compares
  // with. The case then writes "PI" again, because an earlier case may have removed it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DirectorySettings before = Sample();
    ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, before).ok());
    ASSERT_TRUE(WritePassTime(*reg_, pass_time_).ok());
    DirectorySettings after = before;
    c.edit(after);
    // The predicate and the effect of the save must agree: a full pass is forced exactly when "PI"
    // is removed.
    EXPECT_EQ(ChangeForcesFullPass(before, after), !c.kept);
    ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, after).ok());
    EXPECT_EQ(HasPassTime(), c.kept);
  }
}

// "PI" exists, but there are no stored settings to compare with, so the save cannot show that the
// last pass is still valid and removes "PI".
TEST_F(SettingsStoreTest, FirstSaveDropsAPassTimeOfUnknownSettings) {
  ASSERT_TRUE(WritePassTime(*reg_, pass_time_).ok());
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, Sample()).ok());
  EXPECT_FALSE(HasPassTime());
}

// This mirrors the real-cipher test: 41 bytes per map entry.
TEST_F(SettingsStoreTest, UnreadableGroupMapIsAbsentAndForcesAFullPass) {
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, Sample(5)).ok());
  ASSERT_TRUE(WritePassTime(*reg_, pass_time_).ok());
  // Four entries make 164 bytes, while "GI" still expects five entries (205 bytes). The length
  // mismatch makes "GM" read as absent. The rest of the settings still load, with the map flagged
  // unreadable.
  Put("GM", Value("GM").substr(0, 4 * 41));  // GI still counts 5
  Result<DirectorySettings> loaded = LoadDirectorySettings(*reg_, cipher_);
  ASSERT_TRUE(loaded.ok()) << loaded.status().ToString();
  EXPECT_TRUE(loaded->group_map_unreadable);
  EXPECT_TRUE(loaded->group_map.empty());
  EXPECT_EQ(loaded->server.server, "dc1.kex.test");

  // Saving the same map again cannot tell what the pass last used.
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, Sample(5)).ok());
  // The stored map could not be read, so the comparison has no "before" map, and "PI" is removed
  // even though the map saved is identical.
  EXPECT_FALSE(HasPassTime());
  Result<DirectorySettings> mended = LoadDirectorySettings(*reg_, cipher_);
  ASSERT_TRUE(mended.ok());
  EXPECT_FALSE(mended->group_map_unreadable);
  EXPECT_EQ(mended->group_map.size(), 5u);
}

// The password is sealed with a key container under root_. A cipher built on a different temp root
// cannot open it. The load still succeeds, with an empty password and the flag set, and the user
// name and map intact.
TEST_F(SettingsStoreTest, UnreadablePasswordKeepsTheRest) {
  CMyCAPI sealer(root_.root());
  ASSERT_TRUE(SaveDirectorySettings(*reg_, sealer, Sample()).ok());
  kex::testing::TempRoot elsewhere;  // the key container the password was sealed with is gone
  CMyCAPI lost(elsewhere.root());
  Result<DirectorySettings> loaded = LoadDirectorySettings(*reg_, lost);
  ASSERT_TRUE(loaded.ok()) << loaded.status().ToString();
  EXPECT_TRUE(loaded->password_unreadable);
  EXPECT_EQ(loaded->server.password, "");
  EXPECT_EQ(loaded->server.user, Sample().server.user);
  EXPECT_EQ(loaded->group_map, Sample().group_map);
}

// In every case, DirectoryModeConfigured must read as false as well.
TEST_F(SettingsStoreTest, AbsentOrDamagedSettings) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Status::Code load;
  };
  const Case cases[] = {
      {"nothing stored", [] {}, Status::Code::kNotFound},
      {"GI only", [&] { ASSERT_TRUE(reg_->DeleteValue(kSettingsKey, "DBS").ok()); }, Status::Code::kNotFound},
      {"DBS only", [&] { ASSERT_TRUE(reg_->DeleteValue(kSettingsKey, "GI").ok()); }, Status::Code::kNotFound},
      {"DBS of the other layout", [&] { Put("DBS", Value("DBS").substr(0, 780)); }, Status::Code::kNotFound},
      {"GI of a layout 3", [&] { Put("GI", "\x03\0\0\0"s + Value("GI").substr(4)); }, Status::Code::kCorruption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)reg_->DeleteKey(kSettingsKey);
    // Only the "nothing stored" case leaves the key absent. Every other case starts from a
    // complete save and then removes or rewrites one value.
    if (std::string_view(c.what) != "nothing stored") {
      ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, Sample()).ok());
    }
    c.arrange();
    EXPECT_EQ(LoadDirectorySettings(*reg_, cipher_).status().code(), c.load);
    EXPECT_FALSE(DirectoryModeConfigured(*reg_));
  }
}

// Only the first field of "DBS" decides directory mode. Saving with directory_mode false gives
// false, a 2 also gives false, and setting it back to 1 gives true without any other change.
TEST_F(SettingsStoreTest, DirectoryModeNeedsModeOne) {
  DirectorySettings s = Sample();
  s.server.directory_mode = false;
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, s).ok());
  EXPECT_FALSE(DirectoryModeConfigured(*reg_));
  std::string dbs = Value("DBS");
  dbs[0] = 2;  // not 1
  Put("DBS", dbs);
  EXPECT_FALSE(DirectoryModeConfigured(*reg_));
  dbs[0] = 1;
  Put("DBS", dbs);
  EXPECT_TRUE(DirectoryModeConfigured(*reg_));
}

// WriteLastPass must change only bytes 272 to 307 (36 bytes) of the 400-byte "GI".
TEST_F(SettingsStoreTest, LastPassTouchesOnlyItsBytes) {
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, Sample()).ok());
  const std::string before = Value("GI");
  const LastPass last{1, {2025, 3, 6, 7, 8, 9, 10, 11}, 100, 5, 2, 1};
  ASSERT_TRUE(WriteLastPass(*reg_, last).ok());
  const std::string after = Value("GI");
  ASSERT_EQ(after.size(), 400u);
  EXPECT_EQ(after.substr(0, 272), before.substr(0, 272));
  EXPECT_EQ(after.substr(308), before.substr(308));
  EXPECT_NE(after.substr(272, 36), before.substr(272, 36));

  // A later save of settings loaded earlier keeps the results.
  ASSERT_TRUE(SaveDirectorySettings(*reg_, cipher_, Sample()).ok());
  Result<DirectorySettings> loaded = LoadDirectorySettings(*reg_, cipher_);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->general.last, last);

  ASSERT_TRUE(reg_->DeleteValue(kSettingsKey, "GI").ok());
  EXPECT_TRUE(WriteLastPass(*reg_, last).IsNotFound());
}

// The write must produce this exact 16-byte "PI". An impossible date is rejected on write. On
// read, an impossible date, or any length other than 16, makes ReadPassTime return nullopt.
TEST_F(SettingsStoreTest, PassTime) {
  EXPECT_FALSE(HasPassTime());
  ASSERT_TRUE(WritePassTime(*reg_, pass_time_).ok());
  EXPECT_EQ(ReadPassTime(*reg_), pass_time_);
  EXPECT_EQ(Value("PI"), "\xE9\x07\x03\x00\x01\x00\x0A\x00\x0B\x00\x0C\x00\x0D\x00\x00\x00"s);

  const platform::SystemTime bad{2025, 13, 1, 10, 11, 12, 13, 0};
  EXPECT_EQ(WritePassTime(*reg_, bad).code(), Status::Code::kInvalidArgument);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"month 13", "\xE9\x07\x0D\x00\x01\x00\x0A\x00\x0B\x00\x0C\x00\x0D\x00\x00\x00"s},
      {"31 April", "\xE9\x07\x04\x00\x01\x00\x1F\x00\x0B\x00\x0C\x00\x0D\x00\x00\x00"s},
      {"15 bytes", Value("PI").substr(0, 15)},
      {"17 bytes", Value("PI") + '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("PI", c.bytes);
    EXPECT_FALSE(HasPassTime());
  }
}

// Only the first problem is reported, in the header's order. That is why a bad server and a bad
// port together name the server. The length limits differ by field: server 255, user 254, users
// container 254, groups container 256 (257 fails), CA file under 256. A repeated GUID is reported
// at the later entry, here entry 4 after the three samples.
TEST(ValidateSettingsTest, FirstProblemInWords) {
  struct Case {
    const char* what;
    std::function<void(DirectorySettings&)> edit;
    const char* says;  // part of the message; nullptr: valid
  };
  const Case cases[] = {
      {"valid", [](DirectorySettings&) {}, nullptr},
      {"no server", [](DirectorySettings& s) { s.server.server = ""; }, "server"},
      {"server and port both wrong", [](DirectorySettings& s) { s.server.server = "", s.server.port = 0; }, "server"},
      {"server too long", [](DirectorySettings& s) { s.server.server = std::string(256, 's'); }, "255"},
      {"port 0", [](DirectorySettings& s) { s.server.port = 0; }, "port"},
      {"port 65536", [](DirectorySettings& s) { s.server.port = 65536; }, "port"},
      {"port 65535", [](DirectorySettings& s) { s.server.port = 65535; }, nullptr},
      {"no user", [](DirectorySettings& s) { s.server.user = ""; }, "user name"},
      {"no password", [](DirectorySettings& s) { s.server.password = ""; }, "password"},
      {"current credentials need neither",
       [](DirectorySettings& s) { s.server.current_credentials = true, s.server.user = "", s.server.password = ""; },
       nullptr},
      {"password 104 bytes", [](DirectorySettings& s) { s.server.password = std::string(104, 'p'); }, nullptr},
      {"password 105 bytes", [](DirectorySettings& s) { s.server.password = std::string(105, 'p'); }, "104"},
      {"user too long", [](DirectorySettings& s) { s.server.user = std::string(255, 'u'); }, "254"},
      {"interval 0", [](DirectorySettings& s) { s.server.interval_minutes = 0; }, "interval"},
      {"interval 256", [](DirectorySettings& s) { s.server.interval_minutes = 256; }, "interval"},
      {"interval 0 without automatic",
       [](DirectorySettings& s) { s.server.automatic = false, s.server.interval_minutes = 0; }, nullptr},
      {"users container too long", [](DirectorySettings& s) { s.server.users_container = std::string(255, 'c'); },
       "users container"},
      {"groups container of 256", [](DirectorySettings& s) { s.server.groups_container = std::string(256, 'c'); },
       nullptr},
      {"groups container too long", [](DirectorySettings& s) { s.server.groups_container = std::string(257, 'c'); },
       "groups container"},
      {"CA file too long", [](DirectorySettings& s) { s.general.ca_file = std::string(256, 'f'); }, "CA file"},
      {"unknown TLS mode", [](DirectorySettings& s) { s.general.tls = static_cast<TlsMode>(5); }, "protected"},
      {"not a GUID", [](DirectorySettings& s) { s.group_map[1].guid_text = "Operators"; }, "entry 2"},
      {"GUID listed twice",
       [](DirectorySettings& s) { s.group_map.push_back({s.group_map[0].guid_text, 3}); }, "entry 4"},
      {"level code 4", [](DirectorySettings& s) { s.group_map[2].level_code = 4; }, "entry 3"},
      {"level code 0", [](DirectorySettings& s) { s.group_map[2].level_code = 0; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirectorySettings s = Sample();
    c.edit(s);
    const std::optional<std::string> problem = ValidateSettings(s);
    if (c.says == nullptr) {
      EXPECT_EQ(problem, std::nullopt);
    } else {
      ASSERT_TRUE(problem.has_value());
      // Only a part of the message is matched, so the wording around the checked words may change.
      EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    }
  }
}

}  // namespace
}  // namespace kex::keyledger::directory
