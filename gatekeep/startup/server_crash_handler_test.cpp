/*
 * Starts a helper peer that crashes with a write through a null-based pointer, once with
 * auto-restart on and once with it off. It checks the peer's exit, whether a restarted server ran
 * and took the single instance, the marker text, and the one crash report in ErrorLog. The test
 * process makes itself a child subreaper, so the restarted server, orphaned when the crashed one
 * ends, is reaped here.
 */
#include "gatekeep/startup/server_crash_handler.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "gatekeep/settings/server_settings.h"
#include "platform/file_util.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep {
namespace {

// The log must name this same path as module and library.
const std::string kPeer = KEX_GATEKEEP_CRASH_PEER;

// The exit status of the server started again after the crashed one ended,
// or -1 when none was started. We are a subreaper, so it is our child.
int RestartedExitStatus() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    int status = 0;
    // A negative result, as when no child is left, means no restart was started. Zero means a
    // child still runs, so it polls every 5 ms. A signal death maps to 128 plus the signal number,
    // and -2 marks a restart that outlived the 30-second deadline.
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid < 0) return -1;
    if (pid > 0) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// While it lives, programs orphaned by our children become ours.
class Subreaper {
 public:
  Subreaper() { EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST(ServerCrashHandlerTest, ACrashedServerLogsAndStartsAgainAsTheSingleInstance) {
  Subreaper subreaper;
  const struct {
    int auto_restart;  // as the settings write it to Gatekeep.ini
    const char* marker;
  } cases[] = {
      {1, "running\nrestarted: taken\n"},
      {0, "running\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.auto_restart);
    kex::testing::TempRoot temp;
    ServerSettings settings = DefaultServerSettings(temp.root());
    settings.auto_restart = c.auto_restart;
    platform::ProfileFile ini = SwitchFile(temp.root());
    ASSERT_TRUE(SaveSwitchFile(ini, settings).ok());
    const std::string marker = (temp.path() / "marker").string();

    kex::testing::ChildProcess server = kex::testing::ChildProcess::Start([&](kex::testing::ChildProcess&) {
      ::setenv("KEX_ROOT", temp.path().c_str(), 1);
      ::execl(kPeer.c_str(), kPeer.c_str(), marker.c_str(), "/Auto", static_cast<char*>(nullptr));
      return 127;
    });
    // The crashed peer must end with 1 as Wait reports it, not with the 7 that follows the bad
    // write.
    EXPECT_EQ(server.Wait(), 1);
    // With auto_restart 1 the restarted peer appends "restarted: taken" and exits 0. With 0 no
    // child remains, waitpid fails, and -1 is expected.
    EXPECT_EQ(RestartedExitStatus(), c.auto_restart == 1 ? 0 : -1);
    EXPECT_EQ(*platform::ReadFile(marker), c.marker);

    // One report in the program folder's ErrorLog, naming the server.
    std::vector<std::filesystem::path> logs;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(temp.path() / "ErrorLog", ec)) logs.push_back(e.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(\d{6}\.log)")));
    const std::string log = *platform::ReadFile(logs[0]);
    EXPECT_TRUE(std::regex_search(log, std::regex("^DUMP\\(1\\.0\\.0\\.1\\)-")));
    EXPECT_NE(log.find("\r\nModuleName:" + kPeer + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nModuleLibrary:" + kPeer + "\r\n"), std::string::npos) << log;
    // 0xB is 11, the Linux signal number of SIGSEGV, which the null-page write raises.
    EXPECT_NE(log.find("\r\nExceptionCode:0xB\r\n"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace kex::gatekeep
