#include <cstring>
#include <fstream>

#include "keyledger/api/api_test_support.h"
#include "keyledger/store/templates.h"

namespace kex::keyledger::testing {
namespace {

using QueryTest = LibraryTest;

TEST_F(QueryTest, CacheAnswersTheLoggedInUserEvenWithCaseSensitiveIds) {
  InitWithSupervisor();
  AddAccount("Clerk", "Pass", kLevelUser);
  KL_PRIVILEGE_RECORD_64 login = Record("Clerk", "Pass");
  ASSERT_EQ(Code(Login_64(1, 0, 1, &login, 0)), PW_ERROR_OK);
  (void)Library::Get().butler().SetOptionWord(kOptionCaseSensitive);

  KL_PRIVILEGE_RECORD_64 cached = Record("clerk", "PASS");
  EXPECT_EQ(Code(GetPrivilege_R_64(1, 1, &cached, 1)), PW_ERROR_OK);
  EXPECT_EQ(Value(cached.privilege.camera_mask), 0x100u);  // page 1 of the account

  KL_PRIVILEGE_RECORD_64 full = Record("clerk", "PASS");
  EXPECT_EQ(Code(GetPrivilege_64(1, 1, &full)), PW_ERROR_PASSWORD);
  KL_PRIVILEGE_RECORD_16 login16{};
  std::strcpy(login16.id, "clerk");
  std::strcpy(login16.password, "PASS");
  EXPECT_EQ(Code(Login(1, 0, &login16, 0)), PW_ERROR_PASSWORD);
}

TEST_F(QueryTest, PageElevenTakesTheMasksOfPageOne) {
  InitWithSupervisor();
  AddAccount("viewer", "pw", kLevelUser);
  KL_PRIVILEGE_RECORD_64 r = Record("viewer", "pw");
  ASSERT_EQ(Code(GetPrivilege_64(11, 1, &r)), PW_ERROR_OK);
  EXPECT_EQ(Value(r.privilege.camera_mask), 0x100u);  // page 1
  EXPECT_EQ(Value(r.privilege.audio_mask), 0x200u);   // page 1
  EXPECT_EQ(Value(r.privilege.fn), 0x10 + 10);        // page 11
  EXPECT_EQ(Value(r.privilege.fn2), 0x20 + 10);       // page 11

  KL_PRIVILEGE_RECORD_16 narrow{};
  std::strcpy(narrow.id, "viewer");
  std::strcpy(narrow.password, "pw");
  ASSERT_EQ(Code(GetPrivilege(3, &narrow)), PW_ERROR_OK);
  EXPECT_EQ(Value(narrow.camera_mask), 0x102);
  EXPECT_EQ(Value(narrow.fn), 0x12);
  KL_PRIVILEGE_RECORD_64 bad = Record("viewer", "pw");
  EXPECT_EQ(Code(GetPrivilege_64(13, 1, &bad)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(GetPrivilege_64(1, 2, &bad)), PW_ERROR_PARAM);  // no such layout
}

TEST_F(QueryTest, AccountValidUntilTodayIsDisabledByItsLogin) {
  InitWithSupervisor();
  AddAccount("temp", "pw", kLevelUser, kFlagValidUntil);
  const platform::SystemTime today = Library::Get().LocalNow();
  ASSERT_EQ(StoreResult::kOk, Library::Get().butler().WithStore([&](StoreBlock& block, StoreLists&) {
    AccountRecord& rec = block.records[block.header.last_index];
    rec.valid_until = Date3{today.year, today.month, today.day};
  }));
  KL_PRIVILEGE_RECORD_64 r = Record("temp", "pw");
  EXPECT_EQ(Code(Login_64(1, 0, 1, &r, 0)), PW_ERROR_DISABLED);
  KL_PRIVILEGE_RECORD_64 again = Record("temp", "pw");
  EXPECT_EQ(Code(Login_64(1, 0, 1, &again, 0)), PW_ERROR_DISABLED);
  EXPECT_EQ(Code(IsIDVaild_R("temp", 0)), PW_ERROR_DISABLED);
}

TEST_F(QueryTest, ValidityAndHintsFollowTheDvrRestriction) {
  InitWithSupervisor();
  AddAccount("roamer", "pw", kLevelUser);
  AddAccount("pinned", "pw", kLevelUser);
  ASSERT_EQ(StoreResult::kOk, Library::Get().butler().WithStore([](StoreBlock& block, StoreLists&) {
    AccountRecord& rec = block.records[block.header.last_index];
    rec.dvr_mode = kDvrModeOne;
    rec.dvr_number = 5;
    std::strcpy(rec.hint, "pinned hint");
  }));
  EXPECT_EQ(Code(IsIDVaild("roamer")), PW_ERROR_OK);
  EXPECT_EQ(Code(IsIDVaild("pinned")), PW_ERROR_DISABLED);  // restricted to DVR 5
  EXPECT_EQ(Code(IsIDVaild_R("pinned", 0)), PW_ERROR_OK);
  EXPECT_EQ(Code(IsIDVaild_R("nobody", 0)), PW_ERROR_DISABLED);
  EXPECT_EQ(Code(IsIDVaild_R(nullptr, 0)), PW_ERROR_OK);  // admin is logged in

  KL_HINT_REQUEST h{};
  std::strcpy(h.id, "pinned");
  EXPECT_EQ(Code(GetHint(&h)), PW_ERROR_NO_USER);
  EXPECT_STREQ(h.hint, "pinned hint");  // copied all the same
  std::memset(&h, 0, sizeof h);
  std::strcpy(h.id, "PINNED");
  EXPECT_EQ(Code(GetHint_R(&h)), PW_ERROR_OK);
  EXPECT_STREQ(h.hint, "pinned hint");
  std::strcpy(h.id, "Admin");
  EXPECT_EQ(Code(GetHint_R(&h)), PW_ERROR_OK);
  EXPECT_STREQ(h.hint, "my hint");  // the cached hint of the current user
  EXPECT_EQ(Code(GetHint_R(nullptr)), PW_ERROR_PARAM);
}

TEST_F(QueryTest, GuestLimitsRefuseADisabledGuest) {
  InitWithSupervisor();
  KL_GUEST_RECORD_64 g{};
  EXPECT_EQ(Code(GuestLimits_64(1, 1, &g)), PW_ERROR_GUEST_DISABLED);
  ASSERT_EQ(StoreResult::kOk, Library::Get().butler().WithStore([](StoreBlock& block, StoreLists&) { block.records[0].disabled = 0; }));
  KL_GUEST_RECORD_16 g16{};
  EXPECT_EQ(Code(GuestLimits(1, &g16)), PW_ERROR_OK);
  EXPECT_EQ(Value(g16.camera_mask), 1);  // the Guest's page 1
  EXPECT_EQ(Code(GuestLimits(1, nullptr)), PW_ERROR_PARAM);
}

TEST_F(QueryTest, CurrentUserRecordsAndSpecialNumbers) {
  InitWithSupervisor();
  AddAccount("op", "pw", kLevelPowerUser);
  KL_PRIVILEGE_RECORD_64 login = Record("op", "pw");
  ASSERT_EQ(Code(Login_64(1, 0, 1, &login, 0)), PW_ERROR_OK);
  KL_PRIVILEGE_RECORD_64 r{};
  ASSERT_EQ(GetCurUser_64(11, 0, 1, &r, 0, 0), 1);
  EXPECT_EQ(Value(r.privilege.camera_mask), 0x100u);
  EXPECT_EQ(Value(r.privilege.fn), 0x10 + 10);
  ASSERT_EQ(GetCurUser_64(1001, 0, 1, &r, 0, 0), 1);
  EXPECT_EQ(Value(r.privilege.camera_mask), 0x100u);  // page 1
  EXPECT_EQ(Value(r.privilege.fn), 0x10 + 2);         // with the function bits of page 3
  EXPECT_EQ(Library::Get().data().flag_1001, 1);
  EXPECT_EQ(GetCurUser_64(1001, 0, 1, &r, 2, 0), 0);
  EXPECT_EQ(GetCurUser_64(1000, 0, 1, &r, 0, 0), 0);  // nothing saved
  EXPECT_EQ(GetCurUser_64(1002, 0, 1, &r, 0, 0), 0);
  EXPECT_EQ(Library::Get().data().flag_1001, 0);
  EXPECT_EQ(GetCurUser_64(13, 0, 1, &r, 0, 0), 0);
  ASSERT_TRUE(Logout(1, 0, 0));
  EXPECT_EQ(GetCurUser_64(1, 0, 1, &r, 0, 0), 0);
  EXPECT_FALSE(Logout(2, 0, 0));
}

TEST_F(QueryTest, ChangePasswordRules) {
  InitWithSupervisor();
  AddAccount("locked", "pw", kLevelUser, kFlagMayNotChange);
  AddAccount("user", "pw", kLevelUser, kFlagMustChange | 0x100);
  KL_CHANGE_PASSWORD_REQUEST req{};
  std::strcpy(req.id, "locked");
  std::strcpy(req.old_password, "pw");
  std::strcpy(req.new_password, "new");
  req.change_mask = KL_CHANGE_NEW_PASSWORD;
  EXPECT_EQ(Code(ChangePassWD(0, req)), PW_ERROR_CANNOT_CHANGE);
  KL_PRIVILEGE_RECORD_64 still = Record("locked", "pw");
  EXPECT_EQ(Code(GetPrivilege_64(1, 1, &still)), PW_ERROR_OK);

  std::strcpy(req.id, "user");
  std::strcpy(req.old_password, "wrong");
  EXPECT_EQ(Code(ChangePassWD(0, req)), PW_ERROR_PASSWORD);
  std::strcpy(req.old_password, "PW");  // passwords ignore case
  EXPECT_EQ(Code(ChangePassWD(0, req)), PW_ERROR_OK);
  KL_PRIVILEGE_RECORD_64 after = Record("user", "new");
  EXPECT_EQ(Code(GetPrivilege_64(1, 1, &after)), PW_ERROR_OK);  // no longer must change
  uint32_t flags = 0;
  ASSERT_EQ(StoreResult::kOk, Library::Get().butler().WithStore([&](StoreBlock& block, StoreLists&) {
    flags = block.records[block.header.last_index].flags;
  }));
  EXPECT_EQ(flags, kFlagPasswordChanged);  // bit 1 cleared, bits above 7 gone

  // Through the dialog, which supplies every field.
  host_.change = ChangePasswordInput{"admin", "secret", "", "new hint", false, true};
  KL_CHANGE_PASSWORD_REQUEST dlg{};
  dlg.show_dialog = 1;
  EXPECT_EQ(Code(ChangePassWD(0, dlg)), PW_ERROR_OK);
  KL_HINT_REQUEST h{};
  std::strcpy(h.id, "admin");
  EXPECT_EQ(Code(GetHint_R(&h)), PW_ERROR_OK);
  EXPECT_STREQ(h.hint, "new hint");
  host_.change.reset();
  EXPECT_EQ(Code(ChangePassWD(0, dlg)), PW_ERROR_CANCEL);

  KL_SET_HINT_REQUEST sh{};
  std::strcpy(sh.id, "user");
  std::strcpy(sh.password, "bad");
  std::strcpy(sh.new_hint, "x");
  EXPECT_EQ(Code(SetHint(&sh)), PW_ERROR_PASSWORD);
  std::strcpy(sh.password, "new");
  EXPECT_EQ(Code(SetHint(&sh)), PW_ERROR_OK);
}

TEST_F(QueryTest, AutoStartBitsAndVersion) {
  InitWithSupervisor();
  EXPECT_EQ(ChecknCleanASBit(3), 0);  // not a single bit
  EXPECT_EQ(SetAutoStartBits(0x5), 1);
  EXPECT_EQ(ChecknCleanASBit(3), 0);
  EXPECT_EQ(ChecknCleanASBit(4), 1);
  EXPECT_EQ(ChecknCleanASBit(4), 0);
  EXPECT_EQ(ChecknCleanASBit(1), 1);
  uint32_t a = 0, b = 0;
  ASSERT_EQ(GetKexPWVersion(&a, &b), 1);
  EXPECT_EQ(a, (5u << 16) | 1u);
  EXPECT_EQ(b, 0u);
  KL_USER_PAIR pair{};
  std::strcpy(pair.id, "admin");
  std::strcpy(pair.password, "secret");
  EXPECT_EQ(Code(SetReStartID(2, &pair)), PW_ERROR_MODE);
  EXPECT_EQ(Code(SetReStartID(1, &pair)), PW_ERROR_OK);
  KL_USER_PAIR back{};
  EXPECT_EQ(Code(GetReStartID(1, &back)), PW_ERROR_OK);
  EXPECT_STREQ(back.id, "admin");
  EXPECT_EQ(Code(PassUncoverAVIPassword()), PW_ERROR_NOT_LOCAL);
  int x = 0;
  EXPECT_EQ(Code(PassGetHostsInfo(0, &x, nullptr)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(PassGetHostsInfo(0, &x, &x)), PW_ERROR_NOT_SUPPORTED);
}

TEST_F(QueryTest, SafeModeRefusesEverything) {
  std::ofstream(temp_.root().Path("safe-mode")).put('\n');
  EXPECT_EQ(InitialPassword(), 0);
  KL_PRIVILEGE_RECORD_64 r = Record("admin", "secret");
  EXPECT_EQ(Code(Login_64(1, 0, 1, &r, 0)), PW_ERROR_SAFE_MODE);
  EXPECT_EQ(Code(GetPrivilege_64(1, 1, &r)), PW_ERROR_SAFE_MODE);
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_SAFE_MODE);
  EXPECT_EQ(Code(IsIDVaild("admin")), PW_ERROR_SAFE_MODE);
  EXPECT_EQ(Code(HaveAccount()), PW_ERROR_SAFE_MODE);
  EXPECT_EQ(MyGroupIs("admin"), 0);
  std::memset(&r, 0x55, sizeof r);
  EXPECT_EQ(GetCurUser_64(1, 0, 1, &r, 0, 0), 0);
  EXPECT_EQ(r.id[0], 0);  // zeroed
  EXPECT_EQ(Logout(1, 0, 0), 0);
}

}  // namespace
}  // namespace kex::keyledger::testing
