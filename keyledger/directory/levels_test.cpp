/*
 * Checks the code-to-level table and UserLevel over a fixture that maps three groups with levels
 * and tries a fourth with code 4. The cases cover list order, duplicates, other spellings of a DN,
 * and removal by mapping a group to code 0.
 */
#include "keyledger/directory/levels.h"

#include <gtest/gtest.h>

#include <vector>

#include "keyledger/directory/directory_settings.h"

namespace kex::keyledger::directory {
namespace {

TEST(LevelsTest, LevelOfCode) {
  // Codes 0, 4 and 255 lie on either side of the mapped range 1 to 3, and each must give level 0.
  const std::pair<uint8_t, uint16_t> cases[] = {{0, 0}, {1, 3}, {2, 7}, {3, 15}, {4, 0}, {255, 0}};
  for (const auto& [code, level] : cases) {
    SCOPED_TRACE(int{code});
    EXPECT_EQ(LevelOfCode(code), level);
  }
}

class UserLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    groups_.Set("CN=Viewers,OU=Groups,DC=kex,DC=test", kLevelCodeUser);
    groups_.Set("CN=Operators,OU=Groups,DC=kex,DC=test", kLevelCodePowerUser);
    groups_.Set("CN=Admins,OU=Groups,DC=kex,DC=test", kLevelCodeSupervisor);
    // Code 4 gives no level, so Set stores nothing for this group.
    groups_.Set("CN=Unmapped,OU=Groups,DC=kex,DC=test", 4);
  }
  GroupLevels groups_;
};

TEST_F(UserLevelTest, HighestMappedGroupWins) {
  struct Case {
    const char* what;
    std::vector<std::string> member_of;
    uint16_t level;
  };
  // The lowercase duplicate counts once, and the spaced, mixed-case DN still finds Operators,
  // because keys go through NormalizeDn. A maximum does not depend on list order.
  const Case cases[] = {
      {"User and Supervisor", {"CN=Viewers,OU=Groups,DC=kex,DC=test", "CN=Admins,OU=Groups,DC=kex,DC=test"}, 15},
      {"Supervisor first", {"CN=Admins,OU=Groups,DC=kex,DC=test", "CN=Viewers,OU=Groups,DC=kex,DC=test"}, 15},
      {"Power User", {"CN=Operators,OU=Groups,DC=kex,DC=test"}, 7},
      {"unmapped only", {"CN=Other,OU=Groups,DC=kex,DC=test"}, 0},
      {"code 4 is unmapped", {"CN=Unmapped,OU=Groups,DC=kex,DC=test"}, 0},
      {"unmapped listed first", {"CN=Other,OU=Groups,DC=kex,DC=test", "CN=Viewers,OU=Groups,DC=kex,DC=test"}, 3},
      {"same group twice", {"CN=Viewers,OU=Groups,DC=kex,DC=test", "cn=viewers,ou=groups,dc=kex,dc=test"}, 3},
      {"spelt another way", {"cn=operators, ou=groups, dc=KEX, dc=Test"}, 7},
      {"no groups", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UserLevel(c.member_of, groups_), c.level);
  }
}

TEST_F(UserLevelTest, MappingAGroupToNoLevelRemovesIt) {
  const std::vector<std::string> member_of = {"CN=Admins,OU=Groups,DC=kex,DC=test"};
  ASSERT_EQ(UserLevel(member_of, groups_), 15);
  // The lowercase spelling reaches the entry stored under the uppercase DN, and code 0 erases it.
  groups_.Set("cn=admins,ou=groups,dc=kex,dc=test", 0);
  EXPECT_EQ(UserLevel(member_of, groups_), 0);
  EXPECT_EQ(groups_.CodeOf("CN=Admins,OU=Groups,DC=kex,DC=test"), 0);
}

}  // namespace
}  // namespace kex::keyledger::directory
