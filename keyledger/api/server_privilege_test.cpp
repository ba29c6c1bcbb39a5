#include <cstring>
#include <vector>

#include "keyledger/api/server_test_support.h"

namespace kex::keyledger::testing {
namespace {

using ServerQueryTest = ServerTest;

KL_PRIVILEGE_EX_RECORD ExRecord(const std::string& id, const std::string& password, int32_t capacity,
                                void* sets) {
  KL_PRIVILEGE_EX_RECORD r{};
  platform::text::CopyToField(r.id, id);
  platform::text::CopyToField(r.password, password);
  r.count = capacity;
  r.sets = sets;
  return r;
}

TEST_F(ServerQueryTest, IsIdValidChecksTheAskingDvr) {
  InitWithSupervisor();
  AddAccount("cam5", "pw", kLevelUser);
  Restrict("cam5", kDvrModeOne, 5);
  EXPECT_EQ(Code(IsIDVaild_S("cam5", -1)), PW_ERROR_DISABLED);
  EXPECT_EQ(Code(IsIDVaild("cam5")), PW_ERROR_DISABLED);
  EXPECT_EQ(Code(IsIDVaild_S("cam5", 4)), PW_ERROR_DISABLED);
  EXPECT_EQ(Code(IsIDVaild_S("cam5", 5)), PW_ERROR_OK);
  EXPECT_EQ(Code(IsIDVaild_S("nobody", 5)), PW_ERROR_DISABLED);
}

TEST_F(ServerQueryTest, HintForDvrCopiesHintButRefusesOtherDvrs) {
  InitWithSupervisor();
  AddAccount("grouped", "pw", kLevelUser);
  ASSERT_EQ(Store().StoreHint("grouped", "the hint"), StoreResult::kOk);
  SetGroup(3, "g", {2, 9});
  Restrict("grouped", kDvrModeGroup, 3);

  KL_HINT_REQUEST r{};
  std::strcpy(r.id, "GROUPED");
  EXPECT_EQ(Code(GetHint_S(&r, 9)), PW_ERROR_OK);
  EXPECT_STREQ(r.hint, "the hint");
  KL_HINT_REQUEST other{};
  std::strcpy(other.id, "grouped");
  EXPECT_EQ(Code(GetHint_S(&other, 4)), PW_ERROR_NO_USER);
  EXPECT_STREQ(other.hint, "the hint");
  EXPECT_EQ(Code(GetHint_S(nullptr, 9)), PW_ERROR_PARAM);
}

// The sets gathered for a DVR: the account's profile for it, else its level's
// defaults for User / Power User / Supervisor, else none.
TEST_F(ServerQueryTest, PrivilegeExSetsComeFromProfileOrLevelTemplate) {
  InitWithSupervisor();
  PageSets defaults3{}, defaults15{}, editable{};
  ASSERT_EQ(Store().GetTemplate(kLevelUser, &defaults3, &editable), StoreResult::kOk);
  ASSERT_EQ(Store().GetTemplate(kLevelSupervisor, &defaults15, &editable), StoreResult::kOk);
  AddAccount("guest1", "pw", kLevelGuest);
  AddAccount("user3", "pw", kLevelUser);
  AddAccount("super", "pw", kLevelSupervisor);
  SetProfile("user3", 8, 0x7000);
  SetProfile("guest1", 8, 0x9000);

  struct Case {
    const char* id;
    int32_t dvr;
    int32_t count;
    uint64_t page1_camera;
  } cases[] = {
      {"user3", 8, 12, 0x7000},                        // profile of DVR 8
      {"user3", 9, 12, defaults3[0].camera_mask},      // no profile: template
      {"user3", -1, 12, defaults3[0].camera_mask},     // this machine: template
      {"super", 8, 12, defaults15[0].camera_mask},
      {"guest1", 8, 12, 0x9000},                       // a profile wins for any level
      {"guest1", 9, 0, 0},                             // Guest level: no sets
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " on " + std::to_string(c.dvr));
    std::vector<MB_STC_PS_83> sets(14);
    std::memset(sets.data(), 0xAB, sets.size() * sizeof sets[0]);
    KL_PRIVILEGE_EX_RECORD r = ExRecord(c.id, "PW", 13, sets.data());
    ASSERT_EQ(Code(GetPrivilegeEX_S_64(1, &r, c.dvr)), PW_ERROR_OK);
    EXPECT_EQ(Value(r.count), c.count);
    EXPECT_EQ(Value(sets[0].camera_mask), c.page1_camera);
    EXPECT_EQ(Value(sets[12].camera_mask), 0u);  // zeroed over the capacity
    EXPECT_EQ(Value(sets[13].camera_mask), 0xABABABABABABABABu);  // past the capacity: untouched
  }
  KL_PRIVILEGE_EX_RECORD r = ExRecord("user3", "pw", 0, nullptr);
  ASSERT_EQ(Code(GetPrivilegeEX_64(1, &r)), PW_ERROR_OK);
  EXPECT_EQ(Value(r.level), kLevelUser);
  EXPECT_EQ(Value(r.count), 12);
}

TEST_F(ServerQueryTest, PrivilegeExShortSetsAndSmallCapacity) {
  InitWithSupervisor();
  AddAccount("user3", "pw", kLevelUser);
  SetProfile("user3", 2, 0x12345);
  KL_SHORT_SET sets[3];
  std::memset(sets, 0xCD, sizeof sets);
  KL_PRIVILEGE_EX_RECORD r = ExRecord("user3", "pw", 2, sets);
  ASSERT_EQ(Code(GetPrivilegeEX_S(&r, 2)), PW_ERROR_OK);
  EXPECT_EQ(Value(r.count), 12);
  EXPECT_EQ(Value(sets[0].camera_mask), 0x2345);
  EXPECT_EQ(Value(sets[1].camera_mask), 0x2346);
  EXPECT_EQ(Value(sets[1].fn), 0x41);
  EXPECT_EQ(Value(sets[1].audio_mask), 0x3346);
  EXPECT_EQ(Value(sets[2].camera_mask), 0xCDCD);  // beyond the capacity
}

TEST_F(ServerQueryTest, PrivilegeExRefusals) {
  InitWithSupervisor();
  AddAccount("onSix", "pw", kLevelUser);
  Restrict("onSix", kDvrModeOne, 6);
  AddAccount("inGroup", "pw", kLevelUser);
  SetGroup(4, "g", {6});
  Restrict("inGroup", kDvrModeGroup, 4);
  AddAccount("odd", "pw", kLevelUser);
  Restrict("odd", 3, 6);
  AddAccount("change", "pw", kLevelUser, kFlagMustChange);
  AddAccount("off", "pw", kLevelUser);
  ASSERT_EQ(StoreResult::kOk, Store().WithStore([&](StoreBlock& b, StoreLists&) { b.records[FindIndex(b, "off")].disabled = 1; }));

  struct Case {
    const char* id;
    const char* password;
    int32_t dvr;
    uint16_t expected;
  } cases[] = {
      {"onSix", "pw", 6, PW_ERROR_OK},
      {"onSix", "pw", 7, PW_ERROR_PASSWORD},
      {"onSix", "pw", -1, PW_ERROR_PASSWORD},
      {"inGroup", "pw", 6, PW_ERROR_OK},
      {"inGroup", "pw", 5, PW_ERROR_PASSWORD},
      {"odd", "pw", 6, PW_ERROR_PASSWORD},
      {"onSix", "bad", 6, PW_ERROR_PASSWORD},
      {"nobody", "pw", 6, PW_ERROR_PASSWORD},
      {"off", "pw", 6, PW_ERROR_DISABLED},
      {"change", "pw", 6, PW_ERROR_MUST_CHANGE},
  };
  for (const Case& c : cases) {
    KL_PRIVILEGE_EX_RECORD r = ExRecord(c.id, c.password, 0, nullptr);
    EXPECT_EQ(Code(GetPrivilegeEX_S_64(1, &r, c.dvr)), c.expected) << c.id << " on " << c.dvr;
  }
  KL_PRIVILEGE_EX_RECORD no_array = ExRecord("onSix", "pw", 3, nullptr);
  EXPECT_EQ(Code(GetPrivilegeEX_S_64(1, &no_array, 6)), PW_ERROR_PARAM);
  KL_PRIVILEGE_EX_RECORD negative = ExRecord("onSix", "pw", -1, nullptr);
  EXPECT_EQ(Code(GetPrivilegeEX_S_64(1, &negative, 6)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(GetPrivilegeEX_S_64(2, &negative, 6)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(GetPrivilegeEX_S_64(1, nullptr, 6)), PW_ERROR_PARAM);
}

TEST_F(ServerQueryTest, ChangePasswordFromDvrNeedsThatDvrAndShowsNoDialog) {
  InitWithSupervisor();
  AddAccount("onFour", "old", kLevelUser);
  Restrict("onFour", kDvrModeOne, 4);
  KL_CHANGE_PASSWORD_REQUEST req{};
  req.change_mask = KL_CHANGE_NEW_PASSWORD;
  std::strcpy(req.id, "onFour");
  std::strcpy(req.old_password, "old");
  std::strcpy(req.new_password, "new");
  req.show_dialog = 1;
  EXPECT_EQ(Code(ChangePassWD_S(0, req, 5)), PW_ERROR_PASSWORD);
  EXPECT_EQ(Code(ChangePassWD_S(0, req, -1)), PW_ERROR_PASSWORD);
  KL_PRIVILEGE_EX_RECORD still_old = ExRecord("onFour", "old", 0, nullptr);
  EXPECT_EQ(Code(GetPrivilegeEX_S_64(1, &still_old, 4)), PW_ERROR_OK);

  EXPECT_EQ(Code(ChangePassWD_S(0, req, 4)), PW_ERROR_OK);
  KL_PRIVILEGE_EX_RECORD now_new = ExRecord("onFour", "new", 0, nullptr);
  EXPECT_EQ(Code(GetPrivilegeEX_S_64(1, &now_new, 4)), PW_ERROR_OK);
}

TEST_F(ServerQueryTest, CameraCombinationsInFirstSeenOrder) {
  InitWithSupervisor();
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) AddAccount(id, "pw", kLevelUser);
  const uint64_t masks[] = {0x10000000Fu, 0x1u, 0x1u, 0x2u, 0x30000u, 0x4u, 0x10000000Fu, 0x5u};
  ASSERT_EQ(StoreResult::kOk, Store().WithStore([&](StoreBlock& b, StoreLists&) {
    ASSERT_EQ(LastIndex(b.header), 7);
    for (int i = 0; i <= 7; ++i) b.records[i].pages[1].camera_mask = masks[i];
  }));

  uint64_t wide[4] = {9, 9, 9, 9};
  int count = 3;
  ASSERT_EQ(Code(GetCamCombination_64(2, 1, wide, &count)), PW_ERROR_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(wide[0], 0x10000000Fu);
  EXPECT_EQ(wide[1], 0x1u);
  EXPECT_EQ(wide[2], 0x2u);
  EXPECT_EQ(wide[3], 9u);

  uint16_t narrow[8] = {};
  count = 8;
  ASSERT_EQ(Code(GetCamCombination(2, narrow, &count)), PW_ERROR_OK);
  EXPECT_EQ(count, 6);  // distinct as 64-bit masks
  EXPECT_EQ(narrow[0], 0xF);
  EXPECT_EQ(narrow[3], 0x0);  // 0x30000 keeps its low 16 bits
  EXPECT_EQ(narrow[5], 0x5);

  count = 0;
  EXPECT_EQ(Code(GetCamCombination_64(2, 1, nullptr, &count)), PW_ERROR_OK);
  EXPECT_EQ(count, 0);
  count = 2;
  EXPECT_EQ(Code(GetCamCombination_64(2, 1, nullptr, &count)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(GetCamCombination_64(13, 1, wide, &count)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(GetCamCombination_64(2, 1, wide, nullptr)), PW_ERROR_PARAM);
}

}  // namespace
}  // namespace kex::keyledger::testing
