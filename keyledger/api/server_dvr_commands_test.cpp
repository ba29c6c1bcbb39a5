#include <cstring>
#include <vector>

#include "keyledger/api/server_test_support.h"

namespace kex::keyledger::testing {
namespace {

using DvrCommandTest = ServerTest;

TEST_F(DvrCommandTest, RemovingLastMemberOfGroupUnrestrictsItsAccounts) {
  InitWithSupervisor();
  const std::vector<int32_t> n = AddDvrs({"alpha", "beta"});
  SetGroup(10, "solo", {n[0]});
  SetGroup(11, "pair", {n[0], n[1]});
  for (const char* id : {"solo", "pair", "onA", "onB"}) AddAccount(id, "pw", kLevelUser);
  Restrict("solo", kDvrModeGroup, 10);
  Restrict("pair", kDvrModeGroup, 11);
  Restrict("onA", kDvrModeOne, n[0]);
  Restrict("onB", kDvrModeOne, n[1]);
  ASSERT_TRUE(PassSendHostsInfo_S(0, "host", 4, n[0], 1) == PW_ERROR_OK);

  EXPECT_EQ(Command(2, 1, "ALPHA"), PW_ERROR_OK);

  EXPECT_EQ(Restriction("solo"), std::make_pair(kDvrModeAll, 0));
  EXPECT_EQ(Restriction("onA"), std::make_pair(kDvrModeAll, 0));
  EXPECT_EQ(Restriction("pair"), std::make_pair(kDvrModeGroup, 11));
  EXPECT_EQ(Restriction("onB"), std::make_pair(kDvrModeOne, n[1]));
  EXPECT_EQ(GetDVRID_S("alpha", 1), -1);
  EXPECT_EQ(GetDVRClientNum(), 1);
  ASSERT_EQ(StoreResult::kOk, Store().ReadStore([&](const StoreBlock&, const StoreLists& lists) {
    EXPECT_FALSE(Group(lists, 10)->in_use);
    EXPECT_EQ(Group(lists, 10)->name, "");
    EXPECT_TRUE(Group(lists, 11)->in_use);
    EXPECT_EQ(Group(lists, 11)->members, std::vector<int32_t>{n[1]});
    EXPECT_TRUE(lists.dvrs[static_cast<std::size_t>(n[0])].host_info.empty());
  }));
  EXPECT_FALSE(Store().dirty());  // saved
  EXPECT_EQ(Command(2, 1, "alpha"), 2);
}

TEST_F(DvrCommandTest, RenameKeepsNumberAndHostInformation) {
  InitWithSupervisor();
  const std::vector<int32_t> n = AddDvrs({"bravo", "charlie", "delta"});
  const uint8_t host[3] = {1, 2, 3};
  ASSERT_EQ(Code(PassSendHostsInfo_S(0, host, 3, n[1], 1)), PW_ERROR_OK);

  EXPECT_EQ(Command(3, 1, "charlie", const_cast<char*>("able")), PW_ERROR_OK);
  EXPECT_EQ(GetDVRID_S("able", 1), n[1]);  // found again: re-sorted
  EXPECT_EQ(GetDVRID_S("charlie", 1), -1);
  EXPECT_EQ(GetDVRID_S("delta", 1), n[2]);
  ASSERT_EQ(StoreResult::kOk, Store().ReadStore([&](const StoreBlock&, const StoreLists& lists) {
    EXPECT_EQ(lists.dvrs[static_cast<std::size_t>(n[1])].host_info, std::vector<uint8_t>(host, host + 3));
  }));

  EXPECT_EQ(Command(3, 1, "charlie", const_cast<char*>("x")), 2);
  EXPECT_EQ(Command(3, 1, "able", nullptr), PW_ERROR_PARAM);
  const std::string too_long(kMaxDvrNameLength + 1, 'z');
  EXPECT_EQ(Command(3, 1, "able", const_cast<char*>(too_long.c_str())), PW_ERROR_PARAM);
  EXPECT_EQ(GetDVRID_S("able", 1), n[1]);
}

TEST_F(DvrCommandTest, SynchroniseKeepsAnnouncedAndAddsNewNames) {
  InitWithSupervisor();
  const std::vector<int32_t> n = AddDvrs({"A", "C", "E"});
  SetGroup(20, "far", {n[2]});
  SetGroup(21, "mixed", {n[0], n[2]});
  AddAccount("onE", "pw", kLevelUser);
  Restrict("onE", kDvrModeOne, n[2]);

  EXPECT_EQ(Command(4, 1, "a"), PW_ERROR_OK);
  EXPECT_EQ(Command(4, 1, "B"), PW_ERROR_OK);
  EXPECT_EQ(Command(4, 2, "C"), PW_ERROR_OK);  // not a DVR: ignored
  EXPECT_EQ(Command(5, 0, nullptr), PW_ERROR_OK);

  EXPECT_EQ(GetDVRID_S("A", 1), n[0]);
  const int32_t b = GetDVRID_S("B", 1);
  EXPECT_GE(b, 0);
  EXPECT_NE(b, n[0]);
  EXPECT_EQ(GetDVRID_S("C", 1), -1);
  EXPECT_EQ(GetDVRID_S("E", 1), -1);
  EXPECT_EQ(GetDVRClientNum(), 2);
  ASSERT_EQ(StoreResult::kOk, Store().ReadStore([&](const StoreBlock&, const StoreLists& lists) {
    EXPECT_FALSE(Group(lists, 20)->in_use);
    EXPECT_EQ(Group(lists, 21)->members, std::vector<int32_t>{n[0]});
  }));
  EXPECT_EQ(Restriction("onE"), std::make_pair(kDvrModeOne, n[2]));  // accounts untouched

  // The announcements were forgotten: a second synchronisation empties the list.
  EXPECT_EQ(Command(5, 0, nullptr), PW_ERROR_OK);
  EXPECT_EQ(GetDVRClientNum(), 0);
}

TEST_F(DvrCommandTest, ResultsOfTheTable) {
  InitWithSupervisor();
  AddDvrs({"one"});
  struct Case {
    int command;
    int kind;
    const char* name;
    uint16_t expected;
  } cases[] = {
      {1, 1, "ONE", 1},             // name in use, any case
      {1, 2, "other", 0},           // other kinds do nothing
      {2, 4, "one", 0},
      {2, 1, "missing", 2},
      {1, 1, nullptr, PW_ERROR_PARAM},
      {1, 1, "", PW_ERROR_PARAM},
      {8, 1, "one", 3},
      {0, 1, "one", 3},
      {7, 1, "missing", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Command(c.command, c.kind, c.name), c.expected) << c.command << " " << (c.name ? c.name : "null");
  }
  EXPECT_EQ(GetDVRClientNum(), 1);
  EXPECT_EQ(GetDVRID_S("one", 0), -1);  // mode must be 1
  EXPECT_EQ(GetDVRID_S(nullptr, 1), -1);
  EXPECT_EQ(Code(DVRClientFt(nullptr)), PW_ERROR_PARAM);
}

TEST_F(DvrCommandTest, DropHostInformation) {
  InitWithSupervisor();
  const std::vector<int32_t> n = AddDvrs({"cam"});
  ASSERT_EQ(Code(PassSendHostsInfo_S(0, "abc", 3, n[0], 1)), PW_ERROR_OK);
  EXPECT_EQ(Command(7, 2, "cam"), PW_ERROR_OK);  // other kind: kept
  EXPECT_EQ(Command(7, 1, "CAM"), PW_ERROR_OK);
  ASSERT_EQ(StoreResult::kOk, Store().ReadStore([&](const StoreBlock&, const StoreLists& lists) {
    EXPECT_TRUE(lists.dvrs[static_cast<std::size_t>(n[0])].host_info.empty());
  }));
}

TEST_F(DvrCommandTest, BackupThroughBufferDescriptor) {
  InitWithSupervisor();
  AddDvrs({"kept"});
  uint32_t size = 0;
  KL_BUFFER_DESCRIPTOR d{0, 16, &size, nullptr};
  EXPECT_EQ(Command(6, -1, "BackExport", &d), 4);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> buffer(size);
  d.buffer = buffer.data();
  ASSERT_EQ(Command(6, -1, "BackExport", &d), PW_ERROR_OK);

  EXPECT_EQ(Command(2, 1, "kept"), PW_ERROR_OK);
  ASSERT_EQ(Command(6, -1, "BackupImport", &d), PW_ERROR_OK);
  EXPECT_GE(GetDVRID_S("kept", 1), 0);

  struct Case {
    const char* name;
    KL_BUFFER_DESCRIPTOR descriptor;
  } refused[] = {
      {"BackExport", {1, 16, &size, buffer.data()}},
      {"BackExport", {0, 15, &size, buffer.data()}},
      {"BackExport", {0, 16, nullptr, buffer.data()}},
      {"BackupImport", {0, 16, &size, nullptr}},
      {"backexport", {0, 16, &size, buffer.data()}},
      {nullptr, {0, 16, &size, buffer.data()}},
  };
  for (Case& c : refused) EXPECT_EQ(Command(6, -1, c.name, &c.descriptor), 3) << (c.name ? c.name : "null");
  EXPECT_EQ(Command(6, -1, "BackExport", nullptr), 3);
}

TEST_F(DvrCommandTest, BackupExportNeedsAnAccount) {
  ASSERT_EQ(InitialPassword(), 1);  // only the disabled Guest
  uint32_t size = 0;
  KL_BUFFER_DESCRIPTOR d{0, 16, &size, nullptr};
  EXPECT_EQ(Command(6, -1, "BackExport", &d), 7);
}

}  // namespace
}  // namespace kex::keyledger::testing
