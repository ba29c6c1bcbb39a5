#include "common/keyset/key_set_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kex {
namespace {

TEST(ChooseKeySetForVersionTest, LastNameOfTheVersionDecides) {
  struct Case {
    std::vector<std::string> names;  // in enumeration order
    const char* version;
    int expected;
  };
  const Case cases[] = {
      {{}, "8.3", 0},
      {{"default-8.3.0.0-0", "default-8.3.0.0-1"}, "8.3", 0},
      {{"default-8.3.1.0-003-0", "default-8.3.1.0-003-1"}, "8.3", 3},
      {{"default-8.3.1.0-Fra-0"}, "8.3", 6},
      // Enumerated from the last name to the first.
      {{"default-8.3.1.0-002-0", "default-8.3.0.0-0"}, "8.3", 0},
      {{"default-8.3.0.0-0", "default-8.3.1.0-004-0"}, "8.3", 4},
      // Names of other versions and other values do not count.
      {{"default-8.3.1.0-002-0", "default-8.0.1.0-005-0", "DataS"}, "8.3", 2},
      {{"default-8.0.1.0-005-0"}, "8.3", 0},
      {{"default-8.3.1.0-002-0", "default-5.2.1.0-001-3", "default-6.1.0.0-0"}, "5.2", 1},
      {{"default-8.3", "x", ""}, "8.3", 0},
      // Registry names compare without regard to case.
      {{"DEFAULT-5.2.1.0-fra-0"}, "5.2", 6},
      // Named key sets that no cipher can use.
      {{"default-8.3.1.0-0x3-0"}, "8.3", -1},
      {{"default-8.3.1.0"}, "8.3", -1},
      {{"default-8.3.1.0-12"}, "8.3", -1},
      {{"default-8.3.1.0_003-0"}, "8.3", -1},
      {{"default-8.3.1.0-999-0"}, "8.3", 999},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& n : c.names) shown += "\"" + n + "\" ";
    EXPECT_EQ(ChooseKeySetForVersion(c.names, c.version), c.expected) << c.version << ": " << shown;
  }
}

}  // namespace
}  // namespace kex
