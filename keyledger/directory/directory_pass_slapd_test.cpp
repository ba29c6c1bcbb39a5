// Passes and the directory password check against a real slapd, applied to
// a store in directory mode on a private data root.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "keyledger/directory/directory_login.h"
#include "keyledger/directory/directory_pass.h"
#include "keyledger/directory/directory_service.h"
#include "keyledger/directory/guid_text.h"
#include "keyledger/directory/ldap_source.h"
#include "keyledger/directory/settings_access.h"
#include "keyledger/directory/testing/slapd_server.h"
#include "keyledger/directory/testing/test_directory.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/store_test_support.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger::directory {
namespace {

using namespace std::chrono_literals;
using testing::LdapChange;
using testing::SlapdServer;
using testing::TestGuid;
using testing::TestUser;

// Large enough that a full pass handles well over a thousand entries;
// FullPassMakesTheMappedUsersAccounts expects kOperators + 4 accounts added, that is 1204.
constexpr int kOperators = 1200;

// Copies the test GUID bytes into a Guid and renders GuidText, the form the group map and the
// account hints use, so expected values compare as text.
std::string GuidOf(const testing::GuidBytes& g) {
  Guid guid;
  std::copy(g.begin(), g.end(), guid.begin());
  return GuidText(guid);
}

// Settings() maps Operators, Managers and Admins but not Visitors, so "visitor" (only in Visitors)
// gets no account while "boss" (Operators and Admins) takes the higher level. The second field is
// the store's account ID, which is why "manager", "disabled1" and "a*)(cn=*" are looked up later.
testing::TestDirectory Directory() {
  testing::TestDirectory dir;
  dir.groups = {{"Operators", TestGuid(1, 0x28)}, {"Managers", TestGuid(2)}, {"Admins", TestGuid(3)},
                {"Visitors", TestGuid(4)}};
  for (int i = 0; i < kOperators; ++i) {
    dir.users.push_back({"op" + std::to_string(i), "op" + std::to_string(i), TestGuid(1000 + i),
                         "Dir-pass" + std::to_string(i), false, {"Operators"}});
  }
  dir.users.push_back({"mgr", "manager", TestGuid(10), "mgr-pass", false, {"Managers", "Visitors"}});
  dir.users.push_back({"boss", "boss", TestGuid(11), "boss-pass", false, {"Operators", "Admins"}});
  dir.users.push_back({"dis", "disabled1", TestGuid(12), "dis-pass", true, {"Operators"}});
  dir.users.push_back({"visitor", "visitor", TestGuid(13), "vis-pass", false, {"Visitors"}});
  dir.users.push_back({"guest", "Guest", TestGuid(14), "guest-pass", false, {"Operators"}});
  dir.users.push_back({"hostile", "a*)(cn=*", TestGuid(15, 0x5c), "hostile-pass", false, {"Operators"}});
  return dir;
}

class DirectoryPassTest : public ::testing::Test {
 protected:
  // One server serves every test of the suite; when slapd is absent it is not started and server_
  // stays null.
  static void SetUpTestSuite() {
    if (!testing::SlapdInstalled()) return;
    Result<std::unique_ptr<SlapdServer>> s = SlapdServer::Start(testing::DirectoryLdif(Directory()));
    ASSERT_TRUE(s.ok()) << s.status().ToString();
    // Ownership moves to the raw static pointer, which TearDownTestSuite deletes.
    server_ = std::move(s.value()).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Each test gets a fresh temporary root, so the registry settings, the store and the named mutex
  // start empty; the settings are saved before the pass is built so the first Run finds a server
  // and a service identity.
  void SetUp() override {
    KEX_REQUIRE_SLAPD();
    ASSERT_NE(server_, nullptr);
    Result<std::unique_ptr<platform::Registry>> registry =
        platform::Registry::Open(root_.root(), platform::Hive::kLocalMachine);
    ASSERT_TRUE(registry.ok());
    registry_ = std::move(registry.value());
    access_ = std::make_unique<SettingsAccess>(*registry_, cipher_);
    ASSERT_TRUE(access_->Save(Settings(), std::string(testing::kServicePassword)).ok());
    butler_ = store_testing::OpenTestButler(root_.root(), nullptr, true);
    ASSERT_EQ(butler_->BuildDefaultStore(store_testing::TestFirstRun()), StoreResult::kOk);
    // The machine lock lives under the temporary root, so Run goes through the cross-process lock
    // without meeting the locks of other roots.
    Result<platform::NamedMutex> lock = platform::NamedMutex::Create(root_.root(), kPassMutexName);
    ASSERT_TRUE(lock.ok());
    lock_ = std::make_unique<platform::NamedMutex>(std::move(lock.value()));
    // The factory makes a fresh LdapDirectorySource for each pass.
    pass_ = std::make_unique<DirectoryPass>(
        *butler_, *access_, [] { return std::make_unique<LdapDirectorySource>(platform::Clock::System(), 3s, 10s); },
        platform::Clock::System(), lock_.get());
  }

  // Reads server_->ldap_port(), so the server that server_ points at when Save runs is the one
  // later passes contact. The first group_map entry is Operators, which
  // IncrementalPassFollowsTheDirectory erases to unmap it.
  static DirectorySettings Settings() {
    DirectorySettings s;
    s.server.directory_mode = true;
    s.server.server = "127.0.0.1";
    s.server.port = server_->ldap_port();
    s.server.user = std::string(testing::kServiceDn);
    s.server.password = std::string(testing::kServicePassword);
    s.server.users_container = std::string(testing::kUsersBase);
    s.server.groups_container = std::string(testing::kGroupsBase);
    s.general.tls = TlsMode::kStartTls;
    s.general.ca_file = server_->certificates().ca.string();
    s.group_map = {{GuidOf(TestGuid(1, 0x28)), kLevelCodeUser},
                   {GuidOf(TestGuid(2)), kLevelCodePowerUser},
                   {GuidOf(TestGuid(3)), kLevelCodeSupervisor}};
    return s;
  }

  // The store's records as bytes, to tell "nothing changed".
  std::string StoreBytes() {
    // Copies records 0 through LastIndex as raw bytes, so a change to any stored field, not only
    // those GetAccountInfo returns, makes two snapshots differ.
    std::string bytes;
    (void)butler_->ReadStore([&](const StoreBlock& block, const StoreLists&) {
      const int32_t last = LastIndex(block.header);
      bytes.assign(reinterpret_cast<const char*>(&block.records[0]),
                   static_cast<std::size_t>(last + 1) * sizeof(AccountRecord));
    });
    return bytes;
  }
  std::optional<AccountInfo> Account(std::string_view id) {
    AccountInfo info;
    // Any result other than kOk becomes nullopt, so a missing account and a failed lookup look the
    // same to the tests.
    if (butler_->GetAccountInfo(id, 16, &info) != StoreResult::kOk) return std::nullopt;
    return info;
  }

  // Shared by the suite; IncrementalPassFollowsTheDirectory points it at a server of its own for
  // the length of that test.
  static SlapdServer* server_;
  kex::testing::TempRoot root_;
  store_testing::XorTestCipher cipher_;
  std::unique_ptr<platform::Registry> registry_;
  std::unique_ptr<SettingsAccess> access_;
  std::unique_ptr<CMyButler> butler_;
  std::unique_ptr<platform::NamedMutex> lock_;
  std::unique_ptr<DirectoryPass> pass_;
};
SlapdServer* DirectoryPassTest::server_ = nullptr;

TEST_F(DirectoryPassTest, FullPassMakesTheMappedUsersAccounts) {
  const PassOutcome o = pass_->Run(true);
  ASSERT_EQ(o.result, PassResult::kCompleted) << Describe(o);
  EXPECT_TRUE(o.full);
  // 1200 operators plus manager, boss, disabled1 and the hostile ID; visitor is only in the
  // unmapped Visitors group and Guest is kept out, so neither counts.
  EXPECT_EQ(o.stats.added, kOperators + 4) << "operators, manager, boss, disabled1, the hostile name";
  struct Case {
    const char* id;
    int level;  // -1: no account
    bool disabled;
  } cases[] = {
      {"op0", 3, false},     {"op1199", 3, false}, {"manager", 7, false}, {"boss", 15, false},
      {"disabled1", 3, true}, {"visitor", -1, false}, {"a*)(cn=*", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::optional<AccountInfo> a = Account(c.id);
    if (c.level < 0) {
      EXPECT_FALSE(a.has_value());
      continue;
    }
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->level, c.level);
    EXPECT_EQ(a->disabled != 0, c.disabled);
    EXPECT_TRUE(a->password.empty()) << "the directory keeps the password";
    EXPECT_TRUE(IsGuidText(a->hint)) << a->hint;
  }
  EXPECT_EQ(Account("boss")->hint, GuidOf(TestGuid(11)));
  EXPECT_EQ(Account("op0")->hint, GuidOf(TestGuid(1000)));
  EXPECT_EQ(Account("Guest")->hint.find('{'), std::string::npos) << "Guest is never a directory account";
  // A completed pass stores the directory's clock as the pass time.
  EXPECT_TRUE(access_->PassTime().has_value());
  // locked is how long the store was held; the directory is read before that hold, so even 1204
  // additions must stay under two seconds.
  EXPECT_LT(o.stats.locked, 2s);
}

TEST_F(DirectoryPassTest, AFailedPassChangesNothing) {
  // A first full pass fills the store so that "changes nothing" is checked against real records.
  ASSERT_EQ(pass_->Run(true).result, PassResult::kCompleted);
  const std::string before = StoreBytes();
  struct Case {
    const char* name;
    std::function<void(DirectorySettings&)> change;
    PassResult result;
  } cases[] = {
      {"wrong service password", [](DirectorySettings& s) { s.server.password = "wrong"; }, PassResult::kFailed},
      {"size-limited service account",
       [](DirectorySettings& s) { s.server.user = std::string(testing::kLimitedServiceDn); }, PassResult::kFailed},
      {"nobody listens", [](DirectorySettings& s) { s.server.port = 1; }, PassResult::kFailed},
      {"CA not trusted", [](DirectorySettings& s) { s.general.ca_file = "/nonexistent.pem"; }, PassResult::kFailed},
      {"no such users container",
       [](DirectorySettings& s) { s.server.users_container = "ou=Nowhere,dc=kex,dc=test"; }, PassResult::kFailed},
      {"no server", [](DirectorySettings& s) { s.server.server.clear(); s.server.directory_mode = false; },
       PassResult::kNotConfigured},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectorySettings s = Settings();
    c.change(s);
    ASSERT_TRUE(access_->Save(s, s.server.password).ok());
    // Taken per case, since each case must leave the pass time where it found it.
    const std::optional<platform::SystemTime> pass_time = access_->PassTime();
    // An incremental pass; a failure must leave the store bytes and the pass time as they were.
    const PassOutcome o = pass_->Run(false);
    EXPECT_EQ(o.result, c.result) << Describe(o);
    EXPECT_EQ(StoreBytes(), before);
    EXPECT_EQ(access_->PassTime(), pass_time);
  }
}

// Modify changes the directory for good, so this test starts its own server rather than altering
// the suite's.
TEST_F(DirectoryPassTest, IncrementalPassFollowsTheDirectory) {
  // This test changes the directory: a server of its own.
  Result<std::unique_ptr<SlapdServer>> own = SlapdServer::Start(testing::DirectoryLdif(Directory()));
  ASSERT_TRUE(own.ok()) << own.status().ToString();
  SlapdServer* shared = server_;
  server_ = own->get();
  // Restore puts the shared pointer back when the test ends, even after a failed ASSERT; declared
  // after own, it runs before own's server is destroyed, so server_ never points at a freed
  // server.
  struct Restore {
    SlapdServer*& slot;
    SlapdServer* value;
    ~Restore() { slot = value; }
  } restore{server_, shared};
  // Settings() now takes the port of this test's own server.
  ASSERT_TRUE(access_->Save(Settings(), std::string(testing::kServicePassword)).ok());
  ASSERT_EQ(pass_->Run(true).result, PassResult::kCompleted);
  // A privilege page changed on this machine survives a rename.
  AccountInfo before = *Account("op5");
  ASSERT_FALSE(before.pages.empty());

  // Renaming sAMAccountName keeps the objectGUID, so the pass must move op5's account to the new
  // ID with the same hint and level instead of dropping it.
  ASSERT_TRUE(server_->Modify(testing::UserDn("op5"), {{LdapChange::Op::kReplace, "sAMAccountName", {"op5-renamed"}}}).ok());
  // The next pass must report op6 as disabled.
  ASSERT_TRUE(server_->Modify(testing::UserDn("op6"), {{LdapChange::Op::kReplace, "userAccountControl", {"514"}}}).ok());
  // op7 leaves Operators: the group changes, op7's own entry is rewritten too
  // here, but the pass must not depend on that.
  ASSERT_TRUE(server_->Modify(testing::GroupDn("Operators"),
                              {{LdapChange::Op::kDelete, "member", {testing::UserDn("op7")}}}).ok());
  // op7's membership is removed on the group and on the user entry, as a directory that keeps
  // memberOf as a back link does.
  ASSERT_TRUE(server_->Modify(testing::UserDn("op7"),
                              {{LdapChange::Op::kDelete, "memberOf", {testing::GroupDn("Operators")}}}).ok());
  // visitor joins Admins.
  ASSERT_TRUE(server_->Modify(testing::UserDn("visitor"),
                              {{LdapChange::Op::kAdd, "memberOf", {testing::GroupDn("Admins")}}}).ok());
  ASSERT_TRUE(server_->Modify(testing::GroupDn("Admins"),
                              {{LdapChange::Op::kAdd, "member", {testing::UserDn("visitor")}}}).ok());

  // Expected counts: visitor gains an account through Admins (added 1), op7 loses its only mapped
  // group (removed 1); the rename of op5 and the disabling of op6 count as neither.
  const PassOutcome o = pass_->Run(false);
  ASSERT_EQ(o.result, PassResult::kCompleted) << Describe(o);
  EXPECT_FALSE(o.full);
  EXPECT_FALSE(Account("op5").has_value());
  ASSERT_TRUE(Account("op5-renamed").has_value());
  EXPECT_EQ(Account("op5-renamed")->hint, before.hint);
  EXPECT_EQ(Account("op5-renamed")->level, before.level);
  EXPECT_TRUE(Account("op6")->disabled);
  EXPECT_FALSE(Account("op7").has_value());
  ASSERT_TRUE(Account("visitor").has_value());
  // 15 is the supervisor level of Admins; visitor's other group, Visitors, is unmapped.
  EXPECT_EQ(Account("visitor")->level, 15);
  EXPECT_EQ(o.stats.added, 1);
  EXPECT_EQ(o.stats.removed, 1);

  // Unmapping Operators makes the next pass full; its members go.
  DirectorySettings s = Settings();
  s.group_map.erase(s.group_map.begin());
  ASSERT_TRUE(access_->Save(s, std::nullopt).ok());
  // Asked for incremental, yet the test expects a full pass once the group map has changed.
  const PassOutcome unmapped = pass_->Run(false);
  ASSERT_EQ(unmapped.result, PassResult::kCompleted) << Describe(unmapped);
  EXPECT_TRUE(unmapped.full);
  EXPECT_FALSE(Account("op0").has_value());
  // boss keeps 15 through Admins and manager 7 through Managers; op0 had only Operators and loses
  // its account.
  EXPECT_EQ(Account("boss")->level, 15);
  EXPECT_EQ(Account("manager")->level, 7);
  EXPECT_TRUE(Account("admin").has_value()) << "the local first-run account is never removed";
}

TEST_F(DirectoryPassTest, PasswordsAreCheckedByTheDirectory) {
  ASSERT_EQ(pass_->Run(true).result, PassResult::kCompleted);
  DirectoryLogin login(*access_, platform::Clock::System(), {1s, 2s, 60s, 4});
  struct Case {
    const char* id;
    const char* password;
    LoginCheck expected;
    bool binds;
  } cases[] = {
      {"op7", "Dir-pass7", LoginCheck::kAccepted, true},
      {"OP7", "Dir-pass7", LoginCheck::kAccepted, true},  // the store's IDs ignore case here
      {"op7", "Dir-pass8", LoginCheck::kRefused, true},
      {"op7", "", LoginCheck::kRefused, false},
      {"op8", "Dir-pass7", LoginCheck::kRefused, false},  // another user's GUID
      {"a*)(cn=*", "hostile-pass", LoginCheck::kAccepted, true},
      {"a*)(cn=*", "Dir-pass7", LoginCheck::kRefused, true},
  };
  const std::string op7 = Account("op7")->hint;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.password);
    // Every case except the hostile ID is checked against op7's GUID, which is how "op8" ends up
    // with another user's GUID.
    const std::string guid = std::string(c.id) == "a*)(cn=*" ? Account(c.id)->hint : op7;
    // Comparing user_binds before and after each check shows whether that check reached the
    // server: an empty password and a GUID of another ID are refused without a bind, while a wrong
    // password is refused by the bind itself.
    const int binds = login.user_binds();
    Status why;
    EXPECT_EQ(login.Check(guid, c.id, c.password, false, &why), c.expected) << why.ToString();
    EXPECT_EQ(login.user_binds() > binds, c.binds);
  }

  // A dead server refuses quickly instead of hanging the login.
  server_->Stop();
  const auto start = std::chrono::steady_clock::now();
  login.Forget();
  EXPECT_EQ(login.Check(op7, "op7", "Dir-pass7", false, nullptr), LoginCheck::kUnavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  // After a restart the same login object accepts op7 again with no new settings.
  ASSERT_TRUE(server_->Restart().ok());
  EXPECT_EQ(login.Check(op7, "op7", "Dir-pass7", false, nullptr), LoginCheck::kAccepted)
      << "a restarted server is used again";
}

}  // namespace
}  // namespace kex::keyledger::directory
