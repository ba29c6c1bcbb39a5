#include "tools/kexreg/kexreg.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/temp_root.h"

namespace kex::tools {
namespace {

class KexregTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", temp_.path().string()});
    out_.str("");
    err_.str("");
    return RunKexreg(args, out_, err_);
  }
  testing::TempRoot temp_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(KexregTest, SetsListsAndReadsEveryType) {
  const std::string key = "Software\\Microsoft\\Authentication";
  ASSERT_EQ(Run({"set", key, "Port", "--dword", "3663"}), 0) << err_.str();
  ASSERT_EQ(Run({"set", key, "LogPath", "--string", "/var/log/kex"}), 0);
  ASSERT_EQ(Run({"set", key, "DataS", "--hex", "00ff10"}), 0);
  ASSERT_EQ(Run({"values", key}), 0);
  EXPECT_EQ(out_.str(), "Port REG_DWORD 3663\nLogPath REG_SZ /var/log/kex\nDataS REG_BINARY 00ff10\n");
  ASSERT_EQ(Run({"keys", "Software\\Microsoft"}), 0);
  EXPECT_EQ(out_.str(), "Authentication\n");
  ASSERT_EQ(Run({"get", key, "port"}), 0);
  EXPECT_EQ(out_.str(), "REG_DWORD 3663\n");
  ASSERT_EQ(Run({"delete-value", key, "Port"}), 0);
  EXPECT_EQ(Run({"get", key, "Port"}), 1);
  ASSERT_EQ(Run({"delete-key", "Software"}), 0);
  EXPECT_EQ(Run({"values", key}), 1);
  EXPECT_NE(err_.str().find("does not exist"), std::string::npos);
}

TEST_F(KexregTest, BadUsageIsExplainedAndChangesNothing) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate", "K"},
      {"get", "K"},
      {"set", "K", "N", "--dword", "-1"},
      {"set", "K", "N", "--dword", "4294967296"},
      {"set", "K", "N", "--dword", "12abc"},
      {"set", "K", "N", "--hex", "abc"},
      {"set", "K", "N", "--hex", "zz"},
      {"set", "K", "N", "--float", "1"},
      {"--bogus", "keys", "K"},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(Run(args), 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(err_.str().find("usage:"), std::string::npos);
  }
  EXPECT_EQ(Run({"keys", ""}), 0);
  EXPECT_EQ(out_.str(), "");  // nothing was created
}

}  // namespace
}  // namespace kex::tools
