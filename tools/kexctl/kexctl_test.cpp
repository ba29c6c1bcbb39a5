#include "tools/kexctl/kexctl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "common/keyset/key_files.h"
#include "keyledger/directory/guid_text.h"
#include "keyledger/directory/testing/slapd_server.h"
#include "keyledger/directory/testing/test_directory.h"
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

// Directory commands without a directory: what they refuse and why.
TEST_F(KexctlTest, DirectoryCommandsExplainWhatTheyRefuse) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;  // on standard error
  } cases[] = {
      {{"directory"}, 2, "directory needs config, groups, map, sync or status"},
      {{"directory", "frob"}, 2, "unknown command directory frob"},
      {{"directory", "config", "extra"}, 2, "options only"},
      {{"directory", "config", "--port", "ldap"}, 2, "--port takes a number from 1 to 65535, not 'ldap'"},
      {{"directory", "config", "--port", "65536"}, 2, "--port takes a number"},
      {{"directory", "config", "--port", "389x"}, 2, "--port takes a number"},
      {{"directory", "config", "--tls", "ssl"}, 2, "--tls takes starttls, ldaps or plain, not 'ssl'"},
      {{"directory", "config", "--interval", "0"}, 2, "--interval takes minutes from 1 to 255"},
      {{"directory", "config", "--interval", "256"}, 2, "--interval takes minutes from 1 to 255"},
      {{"directory", "config", "--auto", "yes"}, 2, "--auto takes on or off, not 'yes'"},
      {{"directory", "config", "--mode", "1"}, 2, "--mode takes on or off"},
      {{"directory", "config", "--bind", "kerberos"}, 2, "--bind takes user or current"},
      {{"directory", "config", "--ca", "/nonexistent/ca.pem"}, 2, "--ca: cannot read /nonexistent/ca.pem"},
      {{"directory", "config", "--password", "-"}, 2, "no password on standard input"},
      {{"directory", "config", "--server"}, 2, "--server needs a value"},
      {{"directory", "map", "Operators"}, 2, "directory map takes GROUP and a level"},
      {{"directory", "map", "Operators", "admin"}, 2, "the level is user, power, supervisor or none"},
      {{"directory", "sync", "--bogus"}, 2, "unknown option --bogus"},
      {{"directory", "sync"}, 1, "directory mode is off"},
      {{"directory", "groups"}, 1, "no directory server is set"},
      {{"directory", "map", "Operators", "user"}, 1, "no directory server is set"},
      {{"directory", "config", "--server", "127.0.0.1"}, 1, "Enter the user name of the service account."},
      {{"directory", "config", "--server", "127.0.0.1", "--user", "svc"}, 1,
       "Enter the password of the service account."},
      {{"directory", "config", "--server", "127.0.0.1", "--bind", "current", "--auto", "on", "--interval", "5",
        "--users-base", std::string(300, 'x')},
       1, "The users container path may have at most"},
  };
  ASSERT_EQ(Run({"init", "--id", "admin", "--password", "secret"}), 0) << err_.str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + c.args.back() : c.args[0]);
    EXPECT_EQ(Run(c.args), c.exit);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
  }
  ASSERT_EQ(Run({"directory", "config"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("server\t\n"), std::string::npos) << "nothing refused was stored: " << out_.str();
}

// Each option changes its own setting and nothing else; the password is
// stored without ever being shown; a mode change is announced and is in
// force in the next program.
TEST_F(KexctlTest, DirectoryConfigChangesOnlyTheNamedSettings) {
  const std::filesystem::path ca = temp_.path() / "ca.pem";
  std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\n";
  ASSERT_EQ(Run({"directory", "config", "--json"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("\"password\":\"unset\""), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("\"mode\":false,\"mode_in_force\":false"), std::string::npos) << out_.str();

  // A port left at the plain default follows --tls ldaps.
  ASSERT_EQ(Run({"directory", "config", "--server", "127.0.0.1", "--tls", "ldaps", "--ca", ca.string(), "--user",
                 "cn=svc,dc=kex,dc=test", "--password", "-", "--users-base", "ou=Users,dc=kex,dc=test",
                 "--groups-base", "ou=Groups,dc=kex,dc=test", "--auto", "on", "--interval", "15", "--json"},
                "S3cret-svc\n"),
            0)
      << err_.str();
  const std::string first = out_.str();
  EXPECT_EQ(first,
            "{\"server\":\"127.0.0.1\",\"port\":636,\"tls\":\"ldaps\",\"ca\":\"" + ca.string() + "\"" +
                ",\"bind\":\"user\",\"user\":\"cn=svc,dc=kex,dc=test\",\"password\":\"set\","
                "\"users_base\":\"ou=Users,dc=kex,dc=test\",\"groups_base\":\"ou=Groups,dc=kex,dc=test\","
                "\"auto\":true,\"interval\":15,\"mode\":false,\"mode_in_force\":false,\"group_map\":[],"
                "\"group_map_unreadable\":false}\n");
  ASSERT_EQ(Run({"directory", "config", "--interval", "30", "--json"}), 0) << err_.str();
  std::string expected = first;
  const std::string old_interval = "\"interval\":15";
  expected.replace(expected.find(old_interval), old_interval.size(), "\"interval\":30");
  EXPECT_EQ(out_.str(), expected) << "only the interval changed; the password is kept";
  // A port set by hand stays when the mode changes.
  ASSERT_EQ(Run({"directory", "config", "--port", "1", "--tls", "starttls"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("port\t1\ntls\tstarttls\n"), std::string::npos) << out_.str();

  ASSERT_EQ(Run({"directory", "config", "--mode", "on"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("directory mode on takes effect when the programs restart"), std::string::npos)
      << out_.str();
  // The next program runs in directory mode (its passes find nobody on port 1).
  ASSERT_EQ(Run({"directory", "status", "--json"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("\"mode_configured\":true,\"mode_in_force\":true"), std::string::npos) << out_.str();
  EXPECT_EQ(Run({"directory", "sync"}), 1);
  EXPECT_NE(err_.str().find("the pass did not complete: failed"), std::string::npos) << err_.str();
  ASSERT_EQ(Run({"directory", "config", "--mode", "off", "--json"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("\"mode\":false,\"mode_in_force\":true"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("\"note\":\"directory mode off takes effect when the programs restart\""),
            std::string::npos)
      << out_.str();

  ASSERT_EQ(Run({"directory", "config", "--password", "-", "--json"}, "Other-svc\n"), 0) << err_.str();
  EXPECT_NE(out_.str().find("\"password\":\"set\""), std::string::npos);
  EXPECT_EQ(out_.str().find("S3cret"), std::string::npos);
  EXPECT_EQ(out_.str().find("Other-svc"), std::string::npos);
}

// One program may load the library on one data root, unload it and load it
// on another: the directory settings are those of the root in use.
TEST_F(KexctlTest, DirectorySettingsFollowTheDataRoot) {
  const std::vector<std::string> show = {"directory", "config", "--json"};
  ASSERT_EQ(Run({"directory", "config", "--server", "first.kex.test", "--bind", "current"}), 0) << err_.str();
  testing::TempRoot other;
  ::setenv("KEX_ROOT", other.path().c_str(), 1);
  ASSERT_EQ(Run(show), 0) << err_.str();
  EXPECT_NE(out_.str().find("\"server\":\"\""), std::string::npos) << out_.str();
  ASSERT_EQ(Run({"directory", "config", "--server", "second.kex.test", "--bind", "current"}), 0) << err_.str();
  ::setenv("KEX_ROOT", temp_.path().c_str(), 1);
  ASSERT_EQ(Run(show), 0) << err_.str();
  EXPECT_NE(out_.str().find("\"server\":\"first.kex.test\""), std::string::npos) << out_.str();
}

namespace dirtest = keyledger::directory::testing;

std::string GuidTextOf(const dirtest::GuidBytes& bytes) {
  keyledger::directory::Guid guid;
  std::copy(bytes.begin(), bytes.end(), guid.begin());
  return keyledger::directory::GuidText(guid);
}

// Against a real directory: groups named by GUID, DN or name (a name two
// groups share is refused with both DNs), then passes and the status in a
// program that runs in directory mode.
TEST_F(KexctlTest, DirectoryGroupsMapAndPassesAgainstAServer) {
  KEX_REQUIRE_SLAPD();
  dirtest::TestDirectory d;
  d.groups = {{"Operators", dirtest::TestGuid(1, 0x28)}, {"Admins", dirtest::TestGuid(3)}};
  for (int i = 1; i <= 3; ++i) {
    d.users.push_back({"op" + std::to_string(i), "op" + std::to_string(i), dirtest::TestGuid(1000 + i),
                       "Dir-pass" + std::to_string(i), false, {"Operators"}});
  }
  d.users.push_back({"boss", "boss", dirtest::TestGuid(11), "boss-pass", false, {"Admins"}});
  auto server = dirtest::SlapdServer::Start(dirtest::DirectoryLdif(d));
  ASSERT_TRUE(server.ok()) << server.status().ToString();
  // A second "Operators" elsewhere under the groups container.
  const std::string site = "ou=Site2," + std::string(dirtest::kGroupsBase);
  const std::string site_operators = "cn=Operators," + site;
  const dirtest::GuidBytes site_guid = dirtest::TestGuid(5);
  using Op = dirtest::LdapChange::Op;
  ASSERT_TRUE((*server)->Add(site, {{Op::kAdd, "objectClass", {"organizationalUnit"}}, {Op::kAdd, "ou", {"Site2"}}})
                  .ok());
  ASSERT_TRUE((*server)
                  ->Add(site_operators, {{Op::kAdd, "objectClass", {"group"}},
                                         {Op::kAdd, "cn", {"Operators"}},
                                         {Op::kAdd, "objectGUID", {std::string(site_guid.begin(), site_guid.end())}}})
                  .ok());

  ASSERT_EQ(Run({"init", "--id", "admin", "--password", "secret"}), 0) << err_.str();
  ASSERT_EQ(Run({"directory", "config", "--server", "127.0.0.1", "--port", std::to_string((*server)->ldap_port()),
                 "--ca", (*server)->certificates().ca.string(), "--user", std::string(dirtest::kServiceDn),
                 "--password", "-", "--users-base", std::string(dirtest::kUsersBase), "--groups-base",
                 std::string(dirtest::kGroupsBase)},
                std::string(dirtest::kServicePassword) + "\n"),
            0)
      << err_.str();

  std::string site_guid_lower = GuidTextOf(site_guid);
  for (char& ch : site_guid_lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string unknown_guid = "{0BADF00D-0000-0000-0000-000000000000}";
  struct Case {
    std::string group, level;
    int exit;
    std::string says;  // on standard output, or standard error when refused
  } cases[] = {
      {"Operators", "user", 1,
       "several groups are named Operators; name one by its DN or GUID:\n  " + dirtest::GroupDn("Operators") +
           "\n  " + site_operators},
      {"CN=OPERATORS,OU=GROUPS,DC=KEX,DC=TEST", "user", 0, "Operators " + GuidTextOf(d.groups[0].guid) + "\tuser"},
      {"admins", "supervisor", 0, "Admins " + GuidTextOf(d.groups[1].guid) + "\tsupervisor"},
      {site_guid_lower, "power", 0, "Operators " + GuidTextOf(site_guid) + "\tpower"},
      {"Nobody", "user", 1, "the directory lists no group Nobody"},
      {unknown_guid, "user", 1, "the directory lists no group " + unknown_guid},
      {unknown_guid, "none", 0, unknown_guid + "\tnone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group + " " + c.level);
    EXPECT_EQ(Run({"directory", "map", c.group, c.level}), c.exit);
    EXPECT_NE((c.exit == 0 ? out_ : err_).str().find(c.says), std::string::npos) << out_.str() << err_.str();
  }
  ASSERT_EQ(Run({"directory", "groups"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), GuidTextOf(d.groups[1].guid) + "\tAdmins\t" + dirtest::GroupDn("Admins") + "\tsupervisor\n" +
                            GuidTextOf(d.groups[0].guid) + "\tOperators\t" + dirtest::GroupDn("Operators") +
                            "\tuser\n" + GuidTextOf(site_guid) + "\tOperators\t" + site_operators + "\tpower\n");

  ASSERT_EQ(Run({"directory", "config", "--mode", "on"}), 0) << err_.str();
  // The first program in directory mode: its start-up pass is the one reported.
  ASSERT_EQ(Run({"directory", "sync", "--json"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "{\"result\":\"completed\",\"full\":true,\"added\":4,\"updated\":0,\"renamed\":0,"
            "\"relevelled\":0,\"removed\":0,\"skipped\":[]}\n");
  ASSERT_EQ(Run({"directory", "sync"}), 0) << err_.str();
  EXPECT_NE(out_.str().find(": 0 added, 0 updated, 0 removed, 0 skipped"), std::string::npos) << out_.str();
  ASSERT_EQ(Run({"directory", "status", "--json"}), 0) << err_.str();
  const std::string status = out_.str();
  EXPECT_NE(status.find("\"directory_accounts\":4,\"directory_supervisors\":1}"), std::string::npos) << status;
  EXPECT_NE(status.find("\"last\":{\"result\":\"completed\""), std::string::npos) << status;
  EXPECT_EQ(status.find("\"pass_time\":null"), std::string::npos) << status;
  ASSERT_EQ(Run({"account", "list"}), 0);
  EXPECT_NE(out_.str().find("boss\t15\tenabled\n"), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace kex::tools
