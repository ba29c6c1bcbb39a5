#include "tools/kexctl/kexctl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/testing/temp_root.h"

namespace kex::tools {
namespace {

class KexctlTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("KEX_ROOT", temp_.path().c_str(), 1); }

  int Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    out_.str("");
    err_.str("");
    return RunKexctl(args, in, out_, err_);
  }

  testing::TempRoot temp_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(KexctlTest, BadUsageIsExplained) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"account"},
      {"account", "rename", "x"},
      {"init", "--id", "a"},
      {"init", "--id", "a", "--password"},
      {"account", "add", "x", "--password", "p", "--level", "god"},
      {"login", "onlyid"},
      {"login", "a", "b", "--app", "one"},
      {"privilege", "a", "b"},
      {"option", "case-sensitive", "maybe"},
      {"account", "list", "--bogus"},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(Run(args), 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(err_.str().find("kexctl"), std::string::npos);
  }
  EXPECT_EQ(Run({"login", "--help"}), 0);
  EXPECT_NE(out_.str().find("kexctl login ID PW"), std::string::npos);
}

TEST_F(KexctlTest, PasswordsFromStandardInputAndRefusalNames) {
  ASSERT_EQ(Run({"init", "--id", "admin", "--password", "-"}, "secret\n"), 0) << err_.str();
  EXPECT_EQ(Run({"init", "--id", "admin", "--password", "x"}), 1);
  EXPECT_NE(err_.str().find("PW_ERROR_NO_PERMIT"), std::string::npos);
  EXPECT_EQ(Run({"login", "admin", "-"}, "secret\n"), 0);
  EXPECT_EQ(Run({"login", "admin", "-"}, ""), 2);  // nothing to read
  EXPECT_EQ(Run({"login", "ghost", "pw"}), 1);
  EXPECT_EQ(err_.str(), "PW_ERROR_PASSWORD\n");
  EXPECT_EQ(Run({"account", "remove", "Guest"}), 1);
  EXPECT_EQ(Run({"account", "add", "admin", "--password", "p", "--level", "user"}), 1);  // in use
  EXPECT_EQ(Run({"account", "add", std::string(33, 'x'), "--password", "p", "--level", "user"}), 1);
  EXPECT_EQ(err_.str(), "PW_ERROR_PARAM\n");
  ASSERT_EQ(Run({"account", "list"}), 0);
  EXPECT_EQ(out_.str(), "Guest\t1\tdisabled\nadmin\t15\tenabled\n");
  ASSERT_EQ(Run({"privilege", "admin", "secret", "--app", "5", "--json"}), 0);
  EXPECT_EQ(out_.str(), "{\"camera_mask\":18446744073709551615,\"fn\":32767,\"audio_mask\":18446744073709551615,"
                        "\"fn2\":61450,\"word134\":0}\n");
}

}  // namespace
}  // namespace kex::tools
