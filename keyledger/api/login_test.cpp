#include <fstream>

#include <scrubber/scrubber.h>

#include "keyledger/api/api_test_support.h"
#include "keyledger/api/testing/peer.h"

namespace kex::keyledger::testing {
namespace {

using LoginTest = LibraryTest;

TEST_F(LoginTest, FirstRunBuildsTheStoreAndLogsTheSupervisorIn) {
  ASSERT_EQ(InitialPassword(), 1);
  EXPECT_EQ(Code(HaveAccount()), PW_ERROR_NO_ACCOUNT);  // only a disabled Guest
  host_.first_run = FirstRunInput{"admin", "secret", "hint", "ops@example.org", false, false};
  KL_PRIVILEGE_RECORD_64 r{};
  ASSERT_EQ(Code(LoginDialogEx_64(1, 0, "Title", 1, &r, 0, 3, 0, 0, 0)), PW_ERROR_OK);
  ASSERT_TRUE(host_.first_run_request.has_value());
  EXPECT_EQ(Code(HaveAccount()), PW_ERROR_OK);
  EXPECT_EQ(MyGroupIs("ADMIN"), 15);
  EXPECT_EQ(Value(r.privilege.camera_mask), ~uint64_t{0});  // the Supervisor defaults of page 1
  KL_PRIVILEGE_RECORD_64 cur{};
  ASSERT_EQ(GetCurUser_64(1, 0, 1, &cur, 0, 0), 1);
  EXPECT_STREQ(cur.id, "admin");
  EXPECT_EQ(IsIDExchanged("Admin"), 0);
  EXPECT_EQ(IsIDExchanged("someone"), 1);
}

TEST_F(LoginTest, FirstRunCancelledLeavesNoAccount) {
  ASSERT_EQ(InitialPassword(), 1);
  KL_PRIVILEGE_RECORD_64 r{};
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_NO_ACCOUNT);
  EXPECT_EQ(Code(HaveAccount()), PW_ERROR_NO_ACCOUNT);
}

TEST_F(LoginTest, FirstRunUninstallBoxStartsAsTheMarkerSays) {
  struct Case {
    bool marker_before;  // uninstalling authorised before the first run
    bool ticked;         // the box as the user leaves it
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(::testing::Message() << "marker " << c.marker_before << ", ticked " << c.ticked);
    kex::testing::TempRoot root;  // a machine of its own
    ::setenv("KEX_ROOT", root.path().c_str(), 1);
    host_ = ScriptedHost{};
    ASSERT_EQ(InitialPassword(), 1);
    if (c.marker_before) {
      ASSERT_EQ(EnableUnInstall(1), SCRUBBER_OK);
    }
    ASSERT_EQ(CheckEntry() == SCRUBBER_OK, c.marker_before);
    host_.first_run = FirstRunInput{"admin", "secret", "", "", false, c.ticked};
    KL_PRIVILEGE_RECORD_64 r{};
    ASSERT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_OK);
    ASSERT_TRUE(host_.first_run_request.has_value());
    EXPECT_EQ(host_.first_run_request->allow_removing, c.marker_before);
    EXPECT_EQ(CheckEntry() == SCRUBBER_OK, c.ticked);
    Library::Get().Shutdown();
  }
}

TEST_F(LoginTest, RetriesUntilSuccessOrCancel) {
  InitWithSupervisor();
  ASSERT_TRUE(Logout(1, 0, 0));
  struct Case {
    int retries;
    std::vector<std::optional<LoginInput>> typed;
    uint16_t result;
    int runs;
  } cases[] = {
      // retries 1: the first wrong password may be retried once.
      {1, {LoginInput{"admin", "bad"}, LoginInput{"admin", "bad"}, LoginInput{"admin", "secret"}}, PW_ERROR_PASSWORD, 2},
      {0, {LoginInput{"nobody", "x"}}, PW_ERROR_PASSWORD, 1},
      // retries -1: no limit.
      {-1, {LoginInput{"admin", "a"}, LoginInput{"admin", "b"}, LoginInput{"admin", "c"}, LoginInput{"ADMIN", "SECRET"}}, PW_ERROR_OK, 4},
      {-1, {LoginInput{"admin", "a"}, std::nullopt}, PW_ERROR_CANCEL, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Logout(1, 0, 0));
    host_ = ScriptedHost{};
    host_.logins.assign(c.typed.begin(), c.typed.end());
    KL_PRIVILEGE_RECORD_16 r{};
    EXPECT_EQ(Code(::LoginDialog(1, 0, &r, 0, c.retries, 0, 0, 0)), c.result) << c.retries;
    EXPECT_EQ(host_.login_runs, c.runs);
    EXPECT_EQ(host_.login_dialogs_created, 1) << "one dialog serves every attempt";
  }
}

TEST_F(LoginTest, LoggedInUserAndAutoLoginSkipTheDialog) {
  InitWithSupervisor();
  KL_PRIVILEGE_RECORD_64 r{};
  host_ = ScriptedHost{};
  EXPECT_EQ(Code(LoginDialog_64(3, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_OK);
  EXPECT_EQ(host_.login_runs, 0);
  EXPECT_STREQ(r.id, "admin");

  ASSERT_TRUE(Logout(1, 0, 0));
  ASSERT_EQ(Library::Get().butler().SetAutoLogin(true, "admin", "secret"), StoreResult::kOk);
  KL_PRIVILEGE_RECORD_64 r2{};
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r2, 0, 0, 0, 0, 0)), PW_ERROR_OK);
  EXPECT_EQ(host_.login_runs, 0);
  KL_PRIVILEGE_RECORD_64 cur{};
  EXPECT_EQ(GetCurUser_64(1, 0, 1, &cur, 0, 0), 1);
}

TEST_F(LoginTest, MustChangeAccountGetsItsOwnMessage) {
  InitWithSupervisor();
  AddAccount("newbie", "pw", kLevelUser, kFlagMustChange);
  ASSERT_TRUE(Logout(1, 0, 0));
  host_ = ScriptedHost{};
  host_.logins = {LoginInput{"newbie", "pw"}};
  KL_PRIVILEGE_RECORD_64 r{};
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_MUST_CHANGE);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].text.find("must be changed"), std::string::npos);
}

TEST_F(LoginTest, NoDialogHostBehavesAsCancel) {
  InitWithSupervisor();
  ASSERT_TRUE(Logout(1, 0, 0));
  SetDialogHost(nullptr);
  KL_PRIVILEGE_RECORD_64 r{};
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_CANCEL);
}

TEST_F(LoginTest, ADialogOpenInAnotherProcessMakesLoginBusy) {
  InitWithSupervisor();
  ASSERT_TRUE(Logout(1, 0, 0));
  Peer peer({"hold-login-dialog"});
  ASSERT_EQ(peer.ReadLine(), "ready");
  host_ = ScriptedHost{};
  KL_PRIVILEGE_RECORD_64 r{};
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_LOCK);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.login_runs, 0);
  peer.WriteLine("cancel");
  EXPECT_EQ(peer.ReadLine(), std::to_string(PW_ERROR_CANCEL));
  EXPECT_EQ(peer.Wait(), 0);
  // The flag is clear again: the dialog shows.
  host_.logins = {LoginInput{"admin", "secret"}};
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_OK);
}

TEST_F(LoginTest, ADeadLoginDialogDoesNotKeepLoginBusy) {
  InitWithSupervisor();
  ASSERT_TRUE(Logout(1, 0, 0));
  Peer peer({"hang-in-login-dialog"});
  ASSERT_EQ(peer.ReadLine(), "ready");
  peer.Kill();
  peer.Wait();
  host_ = ScriptedHost{};
  host_.logins = {LoginInput{"admin", "secret"}};
  KL_PRIVILEGE_RECORD_64 r{};
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_OK);
}

TEST_F(LoginTest, AnotherProcessSeesAccountsAndTheLogin) {
  InitWithSupervisor();
  AddAccount("operator", "op-pw", kLevelPowerUser);
  EXPECT_EQ(Peer::Run({"level", "OPERATOR"}), "7");
  EXPECT_EQ(Peer::Run({"whoami"}), "admin");
  EXPECT_EQ(Peer::Run({"login", "operator", "op-pw"}), "0");
  KL_PRIVILEGE_RECORD_64 cur{};
  ASSERT_EQ(GetCurUser_64(1, 0, 1, &cur, 0, 0), 1);
  EXPECT_STREQ(cur.id, "operator");
  EXPECT_EQ(Peer::Run({"login", "operator", "wrong"}), std::to_string(PW_ERROR_PASSWORD));
}

TEST_F(LoginTest, AProcessKilledHoldingTheStoreDoesNotWedgeTheOthers) {
  InitWithSupervisor();
  Peer peer({"hold-store-mutex"});
  ASSERT_EQ(peer.ReadLine(), "ready");
  peer.Kill();
  peer.Wait();
  EXPECT_EQ(MyGroupIs("admin"), 15);
  KL_PRIVILEGE_RECORD_64 r = Record("admin", "secret");
  EXPECT_EQ(Code(GetPrivilege_64(1, 1, &r)), PW_ERROR_OK);
}

TEST_F(LoginTest, AThreadWithAWaitLimitGivesUpOnAStoppedHolderAndNamesIt) {
  InitWithSupervisor();
  AddAccount("operator", "op-pw", kLevelPowerUser);
  Peer peer({"hold-store-mutex"});
  ASSERT_EQ(peer.ReadLine(), "ready");
  peer.Stop();  // as after Ctrl-Z
  std::thread worker([&] {
    SetLockWaitLimit(150);
    KL_PRIVILEGE_RECORD_64 r = Record("operator", "op-pw");
    EXPECT_NE(Code(GetPrivilege_R_64(1, 1, &r, 0)), PW_ERROR_OK);  // the check could not run
    EXPECT_EQ(LastLockWaitHolder(), static_cast<int32_t>(peer.pid()));
    EXPECT_EQ(LastLockWaitHolder(), 0);  // answered once
    EXPECT_EQ(MyGroupIs("operator"), 0);
    EXPECT_EQ(LastLockWaitHolder(), static_cast<int32_t>(peer.pid()));
  });
  worker.join();
  peer.Continue();
  peer.Kill();
  peer.Wait();
  // Threads without a limit are unaffected; the worker's own limit stays
  // with it.
  KL_PRIVILEGE_RECORD_64 r = Record("operator", "op-pw");
  EXPECT_EQ(Code(GetPrivilege_R_64(1, 1, &r, 0)), PW_ERROR_OK);
  EXPECT_EQ(LastLockWaitHolder(), 0);
}

TEST_F(LoginTest, InSafeModeOnlyATokenOfThisMachineLetsAUserIn) {
  InitWithSupervisor();
  const auto token = temp_.path() / "Token.smt";
  host_.token_codes = {std::string("4711")};
  host_.token_save_file = token;
  ASSERT_EQ(Code(ExportSaveModeTokenDlg()), PW_ERROR_OK);
  Library::Get().Shutdown();

  std::ofstream(temp_.root().Path("safe-mode")).put('\n');
  EXPECT_EQ(InitialPassword(), 0);
  host_ = ScriptedHost{};
  host_.token_file = token;
  host_.token_codes = {std::string("4711"), std::string("0000")};
  KL_PRIVILEGE_RECORD_16 r{};
  EXPECT_EQ(Code(LoginDialogEx(1007, 0, nullptr, &r, 0, 0, 0, 0, 0)), PW_ERROR_OK);
  EXPECT_EQ(Code(LoginDialogEx(1007, 0, nullptr, &r, 0, 0, 0, 0, 0)), PW_ERROR_PASSWORD);  // wrong code
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(Code(LoginDialogEx(1, 0, nullptr, &r, 0, 0, 0, 0, 0)), PW_ERROR_SAFE_MODE);
}

}  // namespace
}  // namespace kex::keyledger::testing
