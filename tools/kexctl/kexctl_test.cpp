#include "tools/kexctl/kexctl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "common/keyset/key_files.h"
#include "platform/registry.h"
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

// The stored copy as the registry holds it: value name -> bytes.
std::map<std::string, std::string> StoredValues(const platform::DataRoot& root) {
  auto hive = std::move(platform::Registry::Open(root, platform::Hive::kLocalMachine)).value();
  std::map<std::string, std::string> values;
  const std::vector<std::string> names = hive->ValueNames("Software\\Microsoft\\RemoteData").value();
  for (const std::string& name : names) {
    values[name] = hive->QueryBinary("Software\\Microsoft\\RemoteData", name).value();
  }
  return values;
}

void SetStoredValue(const platform::DataRoot& root, const std::string& name, const std::string& bytes) {
  auto hive = std::move(platform::Registry::Open(root, platform::Hive::kLocalMachine)).value();
  ASSERT_TRUE(hive->SetBinary("Software\\Microsoft\\RemoteData", name, bytes).ok());
}

// A stored copy that exists but cannot be read is never taken for an empty
// store: every command refuses and says why, nothing is written over it, and
// once it is repaired every account is back.
TEST_F(KexctlTest, AnUnreadableStoreRefusesEveryWriteUntilItIsRepaired) {
  ASSERT_EQ(Run({"init", "--id", "admin", "--password", "secret"}), 0) << err_.str();
  for (int i = 0; i < 12; ++i) {  // enough for a copy of several chunks
    ASSERT_EQ(Run({"account", "add", "user" + std::to_string(i), "--password", "pw", "--level", "user"}), 0)
        << err_.str();
  }
  ASSERT_EQ(Run({"account", "list"}), 0);
  const std::string listing = out_.str();
  const std::map<std::string, std::string> good = StoredValues(temp_.root());
  ASSERT_EQ(good.size(), 2u);  // chunk 0 and chunk 1
  const std::string chunk0 = good.begin()->first;
  const std::string chunk1 = std::next(good.begin())->first;
  const std::filesystem::path keys = KeyFolderPath(temp_.root());
  const std::filesystem::path keys_away = temp_.path() / "keys-away";

  struct Case {
    const char* what;
    std::function<void()> damage;
    std::function<void()> repair;
  };
  const Case cases[] = {
      {"the last chunk cut short",
       [&] { SetStoredValue(temp_.root(), chunk1, good.at(chunk1).substr(0, 100)); },
       [&] { SetStoredValue(temp_.root(), chunk1, good.at(chunk1)); }},
      {"a damaged key blob",
       [&] {
         std::string bytes = good.at(chunk0);
         for (std::size_t i = 10; i < 60; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
         SetStoredValue(temp_.root(), chunk0, bytes);
       },
       [&] { SetStoredValue(temp_.root(), chunk0, good.at(chunk0)); }},
      {"the machine's key containers moved away",
       [&] { std::filesystem::rename(keys, keys_away); },
       [&] {
         std::filesystem::remove_all(keys);  // fresh containers made meanwhile
         std::filesystem::rename(keys_away, keys);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const std::map<std::string, std::string> damaged = StoredValues(temp_.root());
    const std::vector<std::vector<std::string>> refused = {
        {"account", "list"},
        {"account", "add", "mallory", "--password", "pw", "--level", "supervisor"},
        {"init", "--id", "mallory", "--password", "pw"},
        {"account", "passwd", "admin", "--old", "secret", "--new", "x"},
        {"dvr", "add", "dvrX"},
        {"login", "admin", "secret"},
        {"store", "status"},
    };
    for (const auto& args : refused) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      EXPECT_EQ(Run(args), 1);
      EXPECT_NE(err_.str().find("PW_ERROR_LOCK"), std::string::npos) << err_.str();
      if (args[0] != "login") {
        EXPECT_NE(err_.str().find("RemoteData cannot be read"), std::string::npos) << err_.str();
      }
    }
    EXPECT_EQ(StoredValues(temp_.root()), damaged);  // untouched
    c.repair();
    ASSERT_EQ(Run({"account", "list"}), 0) << err_.str();
    EXPECT_EQ(out_.str(), listing);
    EXPECT_EQ(Run({"store", "status"}), 0);
  }
}

// An administrator may give up an unreadable copy: it is kept under a key of
// its own and the store starts empty.
TEST_F(KexctlTest, AnUnreadableCopySetAsideLeavesAnEmptyStore) {
  ASSERT_EQ(Run({"init", "--id", "admin", "--password", "secret"}), 0) << err_.str();
  const std::map<std::string, std::string> good = StoredValues(temp_.root());
  std::string bytes = good.begin()->second;
  bytes.resize(bytes.size() / 2);
  SetStoredValue(temp_.root(), good.begin()->first, bytes);

  EXPECT_EQ(Run({"store", "set-aside"}), 1);  // asks for --yes
  ASSERT_EQ(Run({"store", "set-aside", "--yes"}), 0) << err_.str();
  const std::string kept = out_.str();
  EXPECT_NE(kept.find("RemoteData.unreadable-"), std::string::npos) << kept;
  EXPECT_TRUE(StoredValues(temp_.root()).empty());
  ASSERT_EQ(Run({"init", "--id", "admin2", "--password", "pw"}), 0) << err_.str();
  ASSERT_EQ(Run({"account", "list"}), 0);
  EXPECT_EQ(out_.str(), "Guest\t1\tdisabled\nadmin2\t15\tenabled\n");
  // The unreadable copy is still there, byte for byte.
  auto hive = std::move(platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine)).value();
  const std::string key = kept.substr(kept.find("Software"), kept.find(';') - kept.find("Software"));
  EXPECT_EQ(hive->QueryBinary(key, good.begin()->first).value(), bytes);
  EXPECT_EQ(Run({"store", "set-aside", "--yes"}), 1);  // a readable store is not set aside
}

}  // namespace
}  // namespace kex::tools
