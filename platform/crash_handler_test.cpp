#include "platform/crash_handler.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_util.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

using testing::ChildProcess;

const std::string kHelper = KEX_CRASH_HELPER;

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

std::string LocalStamp(time_t t) {
  tm local {};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d-%H:%M:%S", &local);
  return buf;
}

// The crashing helper runs as our child; the program it starts again is
// handed to us as well while we are a subreaper, so we know whether there is
// one.
class CrashHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

  // Runs the helper with `args` after the program; returns its exit status.
  int RunHelper(const std::vector<std::string>& args) {
    ChildProcess child = ChildProcess::Start([&](ChildProcess&) {
      std::vector<char*> argv{const_cast<char*>(kHelper.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::setenv("KEX_CRASH_TEST_ENV", "saved", 1);
      ::execv(kHelper.c_str(), argv.data());
      return 127;
    });
    return child.Wait();
  }

  // The exit status of the program started again after the helper ended,
  // or -1 when none was started (we have no child left).
  static int RestartedExitStatus() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid < 0) return -1;
      if (pid > 0) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (std::chrono::steady_clock::now() > deadline) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Every crash log of the folder, oldest month first.
  std::string ReadLogs() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(log_folder_, ec)) files.push_back(e.path());
    EXPECT_FALSE(ec) << log_folder_ << ": " << ec.message();
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files) {
      EXPECT_TRUE(std::regex_match(f.filename().string(), std::regex(R"(\d{6}\.log)"))) << f;
      all += *ReadFile(f);
    }
    return all;
  }

  testing::TempRoot temp_;
  std::filesystem::path log_folder_ = temp_.path() / "ErrorLog";
};

TEST_F(CrashHandlerTest, ReportsTheCrashAndRestartsWhenTheSwitchSaysSo) {
  const struct {
    const char* name;
    const char* mode;
    const char* switch_text;  // nullptr: no switch file (default 1)
    bool restarts;
    const char* code;
    const char* flags;
    const char* parameters;
    bool module_is_helper;  // else some library
  } cases[] = {
      {"null pointer, restart on", "segv", "[WatchDog]\nAutoRestart=1\n", true, "B", "1", "1", true},
      {"abort, restart off", "abort", "[WatchDog]\r\nAutoRestart = 0\r\n", false, "6", "FFFFFFFA", "2", false},
      {"null pointer, no switch file", "segv", nullptr, true, "B", "1", "1", true},
  };
  struct stat helper_stat {};
  ASSERT_EQ(::stat(kHelper.c_str(), &helper_stat), 0);

  std::size_t reports = 0;
  std::size_t seen = 0;  // bytes of the logs already checked
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(reports);
    const std::filesystem::path switch_file = temp_.path() / ("Switch" + tag + ".ini");
    const std::filesystem::path marker = temp_.path() / ("marker" + tag);
    if (c.switch_text != nullptr) std::ofstream(switch_file) << c.switch_text;
    const std::vector<std::string> args{log_folder_.string(), switch_file.string(), marker.string(),
                                        c.mode, "two words"};

    EXPECT_EQ(RunHelper(args), 1);
    const int restarted = RestartedExitStatus();
    if (c.restarts) {
      EXPECT_EQ(restarted, 0);
      std::string expect = "crashed\nrestarted|";
      for (const std::string& a : args) expect += a + "|";
      EXPECT_EQ(*ReadFile(marker), expect + "env=saved\n");
    } else {
      EXPECT_EQ(restarted, -1);
      EXPECT_EQ(*ReadFile(marker), "crashed\n");
    }

    // The new report follows the earlier ones.
    const std::string logs = ReadLogs();
    ASSERT_GT(logs.size(), seen);
    const std::vector<std::string> lines = SplitCrLf(logs.substr(seen));
    seen = logs.size();
    ++reports;
    ASSERT_EQ(lines.size(), 11u) << logs;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex(R"(DUMP\(1\.0\.0\.1\)-((\d{4})/(\d{2})/\d{2}-\d{2}:\d{2}:\d{2})\.\d{3})")))
        << lines[0];
    const std::string when = m[1];
    EXPECT_TRUE(std::filesystem::exists(log_folder_ / (m[2].str() + m[3].str() + ".log")));
    EXPECT_EQ(lines[1], "ModuleName:" + kHelper);
    ASSERT_TRUE(std::regex_match(lines[2], m, std::regex(R"(StartTime-(\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}))")))
        << lines[2];
    EXPECT_LE(m[1].str(), when);
    if (c.module_is_helper) {
      EXPECT_EQ(lines[3], "ModuleLibrary:" + kHelper);
      EXPECT_EQ(lines[4], "MapBuilt:" + LocalStamp(helper_stat.st_mtime));
    } else {
      EXPECT_TRUE(std::regex_match(lines[3], std::regex("ModuleLibrary:/.+"))) << lines[3];
      EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(MapBuilt:\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2})")))
          << lines[4];
    }
    ASSERT_TRUE(std::regex_match(lines[5], m, std::regex("Adress:0x([0-9A-F]{16})-0x([0-9A-F]{16})"))) << lines[5];
    const uint64_t start = std::stoull(m[1], nullptr, 16);
    const uint64_t end = std::stoull(m[2], nullptr, 16);
    EXPECT_EQ(lines[6], std::string("ExceptionCode:0x") + c.code);
    EXPECT_EQ(lines[7], std::string("ExceptionFlags:0x") + c.flags);
    ASSERT_TRUE(std::regex_match(lines[8], m, std::regex("ExceptionAddress:0x([0-9A-F]{16})"))) << lines[8];
    const uint64_t address = std::stoull(m[1], nullptr, 16);
    EXPECT_LE(start, address);
    EXPECT_LT(address, end);
    EXPECT_EQ(lines[9], std::string("NumberParameters:0x") + c.parameters);
    EXPECT_EQ(lines[10], "");
  }
}

}  // namespace
}  // namespace kex::platform
