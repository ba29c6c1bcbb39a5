/*
 * Drives ReadDirectory and ShiftUtc against a FakeSource whose groups and users carry change times
 * and deleted flags, whose failures can be injected per operation, and which counts its calls.
 * Each test builds users with AddUser and usually takes a full reading with FullMaps as the
 * starting point. It then edits the fake's entries and change times and checks the accounts,
 * levels and deleted GUIDs of the next reading.
 */
#include "keyledger/directory/directory_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "keyledger/directory/testing/fake_source.h"

namespace kex::keyledger::directory {
namespace {

using testing::FakeSource;
using Op = FakeSource::Op;

constexpr char kUsersGroup[] = "{00000001-0000-0000-0000-000000000000}";
constexpr char kPowerGroup[] = "{00000002-0000-0000-0000-000000000000}";
constexpr char kSuperGroup[] = "{00000003-0000-0000-0000-000000000000}";
constexpr char kOtherGroup[] = "{00000004-0000-0000-0000-000000000000}";

std::string GroupDn(const char* cn) { return std::string("CN=") + cn + ",OU=Groups,DC=kex,DC=test"; }
std::string UserGuid(int n) {
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-1111-1111-1111-111111111111}", n);
  return text;
}

// kOld lies before kPassTime and kRecent thirty minutes after it, so only entries stamped kRecent
// fall inside a window opened at kPassTime.
const platform::SystemTime kOld{2025, 12, 1, 1, 8, 0, 0, 0};
const platform::SystemTime kPassTime{2026, 1, 0, 4, 11, 0, 0, 0};
const platform::SystemTime kRecent{2026, 1, 0, 4, 11, 30, 0, 0};

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Codes 1, 2 and 3 give levels 3, 7 and 15 in the expected results; Other's 0 gives no level,
    // so Other counts as unmapped.
    settings_.group_map = {{kUsersGroup, 1}, {kPowerGroup, 2}, {kSuperGroup, 3}, {kOtherGroup, 0}};
    for (auto [guid, cn] : {std::pair{kUsersGroup, "Users"}, {kPowerGroup, "Power"}, {kSuperGroup, "Super"},
                            {kOtherGroup, "Other"}}) {
      source_.groups.push_back({{guid, GroupDn(cn)}, kOld});
    }
  }
  // Every user starts stamped kOld and not deleted; member_of holds group DNs built from the CNs
  // given.
  FakeSource::User& AddUser(int n, std::vector<const char*> groups, bool disabled = false) {
    DirectoryUser u{UserGuid(n), "CN=u" + std::to_string(n) + ",OU=Users,DC=kex,DC=test", "user" + std::to_string(n),
                    disabled, {}};
    for (const char* g : groups) u.member_of.push_back(GroupDn(g));
    source_.users.push_back({u, kOld, false});
    return source_.users.back();
  }
  Result<PassReading> Read(bool full, const WorkingMaps& maps = {}, std::optional<platform::SystemTime> since = {}) {
    return ReadDirectory(source_, settings_, maps, since, full);
  }
  // A completed full pass, as the start of an incremental one.
  WorkingMaps FullMaps() {
    Result<PassReading> r = Read(true);
    EXPECT_TRUE(r.ok()) << r.status().ToString();
    return r.ok() ? r->maps : WorkingMaps{};
  }
  // Looks an account up by GUID; null means the reading left that user out.
  static const DirectoryAccount* Find(const PassReading& r, int n) {
    auto it = std::find_if(r.reading.accounts.begin(), r.reading.accounts.end(),
                           [&](const DirectoryAccount& a) { return a.guid_text == UserGuid(n); });
    return it == r.reading.accounts.end() ? nullptr : &*it;
  }

  DirectorySettings settings_;
  FakeSource source_;
};

TEST_F(ReaderTest, FullPassGivesEveryMappedUserTheHighestLevel) {
  struct Case {
    std::vector<const char*> groups;
    bool disabled;
    int level;  // -1: left out
  } cases[] = {
      {{"Users"}, false, 3},
      {{"Power"}, true, 7},
      {{"Users", "Super"}, false, 15},
      {{"Other", "Users"}, false, 3},  // an unmapped group first does not hide the mapped one
      {{"Other"}, false, -1},
      {{}, false, -1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) AddUser(static_cast<int>(i), cases[i].groups, cases[i].disabled);
  Result<PassReading> r = Read(true);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  EXPECT_TRUE(r->reading.full);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const DirectoryAccount* a = Find(*r, static_cast<int>(i));
    if (cases[i].level < 0) {
      EXPECT_EQ(a, nullptr);
      continue;
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->level, cases[i].level);
    EXPECT_EQ(a->disabled, cases[i].disabled);
    EXPECT_EQ(a->id, "user" + std::to_string(i));
  }
  // now comes from the source's clock, not from this machine.
  EXPECT_EQ(r->now, source_.now);
}

TEST_F(ReaderTest, AnyFailedReadFailsThePass) {
  AddUser(1, {"Users"});
  AddUser(2, {"Users"});
  WorkingMaps maps = FullMaps();
  // Each change makes one incremental call happen: the changed group makes MembersOf run, user 2
  // leaving only on its own entry makes UserByDn run, and the deleted user feeds DeletedUsers.
  source_.users[0].changed = kRecent;
  source_.groups[0].changed = kRecent;
  source_.users[1].user.member_of.clear();  // left the group; the user's entry did not change
  source_.users.push_back({{UserGuid(9), "CN=gone,OU=Users,DC=kex,DC=test", "gone", false, {}}, kRecent, true});
  struct Case {
    Op op;
    int after;
    bool full;
  } cases[] = {
      {Op::kClock, 0, true},     {Op::kGroups, 0, true},   {Op::kUsers, 1, true},
      {Op::kUsers, 0, false},    {Op::kGroups, 0, false},  {Op::kMembers, 0, false},
      {Op::kUserByDn, 0, false}, {Op::kDeleted, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    source_.fail = c.op;
    source_.fail_after = c.after;
    EXPECT_FALSE(Read(c.full, maps, kPassTime).ok());
  }
  // With the fault cleared the same incremental reading succeeds, so each failure above came from
  // its injected fault.
  source_.fail = Op::kNone;
  EXPECT_TRUE(Read(false, maps, kPassTime).ok());
}

TEST_F(ReaderTest, IncrementalPassReadsOnlyWhatChanged) {
  AddUser(1, {"Users"});
  AddUser(2, {"Users"});
  AddUser(3, {"Power"});
  AddUser(4, {"Other"});
  AddUser(5, {"Users"});
  WorkingMaps maps = FullMaps();

  source_.users[0].user.disabled = true;  // changed entry
  source_.users[0].changed = kRecent;
  // Membership changes recorded on the groups only, as directories keep
  // memberOf as a back link.
  source_.users[1].user.member_of.clear();                      // left Users
  source_.users[3].user.member_of.push_back(GroupDn("Users"));  // joined Users
  source_.groups[0].changed = kRecent;
  source_.users[4].deleted = true;  // deleted
  source_.users[4].changed = kRecent;

  Result<PassReading> r = Read(false, maps, kPassTime);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  EXPECT_FALSE(r->reading.full);
  ASSERT_NE(Find(*r, 1), nullptr);
  EXPECT_TRUE(Find(*r, 1)->disabled);
  ASSERT_NE(Find(*r, 2), nullptr);
  // User 2 is listed with level 0 rather than left out, so applying the reading removes its
  // account.
  EXPECT_EQ(Find(*r, 2)->level, 0) << "a user who left the only mapped group loses the account";
  // User 3 is in Power, which did not change, so it is not read again.
  EXPECT_EQ(Find(*r, 3), nullptr) << "an unchanged user is not listed";
  ASSERT_NE(Find(*r, 4), nullptr);
  EXPECT_EQ(Find(*r, 4)->level, 3);
  EXPECT_EQ(r->reading.deleted_guids, std::vector<std::string>{UserGuid(5)});

  // The next incremental pass starts from the updated member lists: nothing
  // changed since, nothing is listed.
  source_.groups[0].changed = kOld;
  source_.users[0].changed = kOld;
  source_.users[4].changed = kOld;
  const int reads_before = source_.calls[Op::kUserByDn];
  Result<PassReading> again = Read(false, r->maps, r->now);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->reading.accounts.empty());
  EXPECT_EQ(source_.calls[Op::kUserByDn], reads_before);
}

TEST_F(ReaderTest, TheWindowReachesBackBeforeTheLastPass) {
  AddUser(1, {"Users"});
  WorkingMaps maps = FullMaps();
  // Three minutes before kPassTime lies inside the five-minute overlap, so the change is read
  // again.
  source_.users[0].changed = ShiftUtc(kPassTime, -std::chrono::minutes(3));
  Result<PassReading> r = Read(false, maps, kPassTime);
  ASSERT_TRUE(r.ok());
  EXPECT_NE(Find(*r, 1), nullptr) << "a change just before the last pass's clock reading may have been missed";
}

TEST_F(ReaderTest, FullPassWhenThereIsNothingToContinueFrom) {
  AddUser(1, {"Users"});
  WorkingMaps filled = FullMaps();
  struct Case {
    const char* name;
    bool full;
    bool maps_filled;
    bool since;
    bool expect_full;
  } cases[] = {
      {"asked", true, true, true, true},
      {"no pass time", false, true, false, true},
      {"maps of another process life", false, false, true, true},
      {"continues", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the case with filled maps, a pass time and no request for a full pass reads
    // incrementally.
    Result<PassReading> r = Read(c.full, c.maps_filled ? filled : WorkingMaps{},
                                 c.since ? std::optional(kPassTime) : std::nullopt);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->reading.full, c.expect_full);
  }
}

// The cases shift five minutes back across a year boundary, one minute forward into a leap day,
// and by zero; day_of_week is checked on its own as well.
TEST(ShiftUtcTest, CrossesDaysMonthsAndYears) {
  struct Case {
    platform::SystemTime from;
    int seconds;
    platform::SystemTime to;
  } cases[] = {
      {{2026, 1, 4, 1, 0, 2, 0, 0}, -300, {2025, 12, 3, 31, 23, 57, 0, 0}},
      {{2024, 2, 3, 28, 23, 59, 30, 0}, 60, {2024, 2, 4, 29, 0, 0, 30, 0}},
      {{2026, 3, 0, 1, 0, 0, 0, 0}, 0, {2026, 3, 0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const platform::SystemTime got = ShiftUtc(c.from, std::chrono::seconds(c.seconds));
    EXPECT_EQ(got, c.to);
    EXPECT_EQ(got.day_of_week, c.to.day_of_week);
  }
}

}  // namespace
}  // namespace kex::keyledger::directory
