#include "platform/autostart_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_util.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

// Reads an Exec value the way a desktop session does: string escapes first,
// then quoted arguments, then "%%". Fails the test on anything a writer must
// not produce (reserved characters outside quotes, field codes).
std::vector<std::string> ParseExec(const std::string& value) {
  std::string s;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      s += value[i];
      continue;
    }
    EXPECT_LT(i + 1, value.size()) << "dangling backslash";
    switch (value[++i]) {
      case 's': s += ' '; break;
      case 'n': s += '\n'; break;
      case 't': s += '\t'; break;
      case 'r': s += '\r'; break;
      case '\\': s += '\\'; break;
      default: ADD_FAILURE() << "unknown string escape \\" << value[i];
    }
  }
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (s[i] == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\') {
          ++i;
          EXPECT_TRUE(i < s.size() && std::string("\"`$\\").find(s[i]) != std::string::npos)
              << "bad escape inside quotes";
        }
        arg += s[i];
      }
      EXPECT_LT(i, s.size()) << "unterminated quote";
      ++i;
      EXPECT_TRUE(i >= s.size() || s[i] == ' ') << "text right after a closing quote";
    } else {
      for (; i < s.size() && s[i] != ' '; ++i) {
        EXPECT_EQ(std::string("\t\n\"'\\><~|&;$*?#()`").find(s[i]), std::string::npos)
            << "reserved character outside quotes: " << s;
        arg += s[i];
      }
    }
    std::string out;
    for (std::size_t j = 0; j < arg.size(); ++j) {
      if (arg[j] == '%') {
        EXPECT_TRUE(j + 1 < arg.size() && arg[j + 1] == '%') << "field code in " << arg;
        ++j;
      }
      out += arg[j];
    }
    args.push_back(out);
  }
  return args;
}

// The keys of a desktop file; fails on lines that are neither the group
// header nor "key=value", and on repeated keys.
std::map<std::string, std::string> ReadDesktopFile(const std::filesystem::path& p) {
  std::map<std::string, std::string> keys;
  const std::string data = *ReadFile(p);
  std::size_t start = 0;
  bool header = false;
  while (start < data.size()) {
    const std::size_t end = data.find('\n', start);
    const std::string line = data.substr(start, end - start);
    start = end == std::string::npos ? data.size() : end + 1;
    if (line == "[Desktop Entry]") {
      EXPECT_FALSE(header);
      header = true;
      continue;
    }
    const std::size_t eq = line.find('=');
    EXPECT_TRUE(header && eq != std::string::npos) << "stray line: " << line;
    if (eq == std::string::npos) continue;
    EXPECT_TRUE(keys.emplace(line.substr(0, eq), line.substr(eq + 1)).second) << line;
  }
  return keys;
}

TEST(AutostartEntryTest, ExecLineGivesBackTheProgramAndArgumentsWhateverTheyHold) {
  testing::TempRoot temp;
  const AutostartEntry entry(temp.path() / "config" / "autostart", "kex-test.desktop");
  const std::string dir = temp.path().string();
  const std::string programs[] = {
      dir + "/bin/Gatekeep",
      dir + "/my programs/Gatekeep",
      dir + "/a\"b/Gatekeep",
      dir + "/back\\slash/Gatekeep",
      dir + "/$HOME/`id`/Gatekeep",
      dir + "/100%/%f/Gatekeep",
      dir + "/semi;colon & pipe|(x)/Gatekeep",
      dir + "/'single'/~/Gatekeep",
      dir + "/new\nline/tab\there/cr\r/Gatekeep",
      " " + dir + "/leading blank",
  };
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(entry.Install("Authentication Server", program, {"/Auto"}).ok());
    const std::map<std::string, std::string> keys = ReadDesktopFile(entry.path());
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Authentication Server");
    EXPECT_EQ(ParseExec(keys.at("Exec")), (std::vector<std::string>{program, "/Auto"}));
  }
  // Arguments that need quoting get them too.
  EXPECT_EQ(ParseExec(DesktopExecValue("/bin/x", {"", "a b", "50%", "$1", "\\"})),
            (std::vector<std::string>{"/bin/x", "", "a b", "50%", "$1", "\\"}));
}

TEST(AutostartEntryTest, RemoveDeletesTheFileAndAMissingOneIsNoError) {
  testing::TempRoot temp;
  const AutostartEntry entry(temp.path() / "autostart", "kex-test.desktop");
  EXPECT_TRUE(entry.Remove().ok());  // never installed, no folder
  ASSERT_TRUE(entry.Install("Authentication Server", "/opt/kex/Gatekeep", {"/Auto"}).ok());
  EXPECT_TRUE(std::filesystem::exists(entry.path()));
  EXPECT_TRUE(entry.Remove().ok());
  EXPECT_FALSE(std::filesystem::exists(entry.path()));
  EXPECT_TRUE(entry.Remove().ok());
}

TEST(AutostartEntryTest, TextsADesktopFileCannotHoldAreRefused) {
  testing::TempRoot temp;
  const AutostartEntry entry(temp.path(), "kex-test.desktop");
  EXPECT_EQ(entry.Install("x", "/opt/a\x01/Gatekeep", {}).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(entry.Install("x", "/opt/\xff/Gatekeep", {}).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(entry.Install("bad\x7f", "/opt/Gatekeep", {}).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(entry.Install("x", "/opt/Gatekeep", {"\x1b"}).code(), Status::Code::kInvalidArgument);
  EXPECT_FALSE(std::filesystem::exists(entry.path()));
}

TEST(AutostartEntryTest, DefaultFolderFollowsTheConfigHome) {
  const auto restore = [](const char* name, std::optional<std::string> value) {
    if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
  };
  const auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  const std::optional<std::string> config = saved("XDG_CONFIG_HOME");
  const std::optional<std::string> home = saved("HOME");
  ::setenv("HOME", "/home/kex", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(AutostartEntry::DefaultFolder(), "/cfg/autostart");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // only absolute paths count
  EXPECT_EQ(AutostartEntry::DefaultFolder(), "/home/kex/.config/autostart");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(AutostartEntry::DefaultFolder(), "/home/kex/.config/autostart");
  restore("XDG_CONFIG_HOME", config);
  restore("HOME", home);
}

}  // namespace
}  // namespace kex::platform
