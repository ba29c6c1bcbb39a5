#include "platform/subprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

using namespace std::chrono_literals;

// A pipe whose read end the test keeps; the write end goes to a pipeline.
struct TestPipe {
  TestPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    read_fd = fds[0];
    write_fd = fds[1];
  }
  ~TestPipe() {
    CloseWrite();
    ::close(read_fd);
  }
  void CloseWrite() {
    if (write_fd >= 0) ::close(write_fd);
    write_fd = -1;
  }
  // Everything up to end of file. REQUIRES: CloseWrite() was called.
  std::string ReadAll() const {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(read_fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  std::string ReadLine() const {
    std::string out;
    char c;
    while (::read(read_fd, &c, 1) == 1 && c != '\n') out.push_back(c);
    return out;
  }
  int read_fd = -1;
  int write_fd = -1;
};

// True when this process has no child left, running or unreaped.
bool NoChildLeft() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

// True once `pid` is gone or a zombie (an orphan waits for init to reap it).
bool ProcessGone(pid_t pid) {
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z')
      return true;
  }
  return false;
}

TEST(ProcessPipelineTest, StartFailuresAreReportedAndLeaveNothingRunning) {
  kex::testing::TempRoot tmp;
  const std::string not_executable = (tmp.path() / "plain.txt").string();
  std::ofstream(not_executable) << "echo hi\n";

  struct Case {
    const char* what;
    std::vector<CommandLine> programs;
    Status::Code code;
  };
  const Case cases[] = {
      {"name not on PATH", {{"kex-no-such-program"}}, Status::Code::kNotFound},
      {"missing path", {{"/nonexistent/kex/program"}}, Status::Code::kNotFound},
      {"not executable", {{not_executable}}, Status::Code::kIoError},
      {"second program missing",
       {{"sleep", "30"}, {"kex-no-such-program"}},
       Status::Code::kNotFound},
      {"no program", {}, Status::Code::kInvalidArgument},
      {"empty command line", {{"true"}, {}}, Status::Code::kInvalidArgument},
  };
  for (const Case& c : cases) {
    auto started = ProcessPipeline::Start(c.programs);
    ASSERT_FALSE(started.ok()) << c.what;
    EXPECT_EQ(started.status().code(), c.code) << c.what << ": " << started.status().ToString();
    if (c.code != Status::Code::kInvalidArgument) {
      EXPECT_EQ(started.status().message().rfind("cannot start", 0), 0u) << c.what;
    }
    EXPECT_TRUE(NoChildLeft()) << c.what;  // the "sleep" of a half-started pipeline too
  }
}

TEST(ProcessPipelineTest, DataFlowsThroughThePipe) {
  TestPipe out;
  auto p = ProcessPipeline::Start({{"printf", "hello\\nworld\\n"}, {"tr", "a-z", "A-Z"}},
                                  {.stdout_fd = out.write_fd});
  ASSERT_TRUE(p.ok()) << p.status().ToString();
  out.CloseWrite();
  EXPECT_EQ(out.ReadAll(), "HELLO\nWORLD\n");  // tr saw the end of its input
  ASSERT_TRUE(p->Wait(kWaitForever));
  EXPECT_EQ(p->exit_status(0), 0);
  EXPECT_EQ(p->exit_status(1), 0);
}

TEST(ProcessPipelineTest, StandardDescriptorsAreTheOnesGiven) {
  // The first program reads /dev/null: "cat" ends at once with nothing.
  TestPipe out, err;
  auto p = ProcessPipeline::Start({{"cat"}, {"sh", "-c", "wc -c; echo oops >&2; exit 3"}},
                                  {.stdout_fd = out.write_fd, .stderr_fd = err.write_fd});
  ASSERT_TRUE(p.ok()) << p.status().ToString();
  out.CloseWrite();
  err.CloseWrite();
  EXPECT_EQ(out.ReadAll(), "0\n");
  EXPECT_EQ(err.ReadAll(), "oops\n");
  ASSERT_TRUE(p->Wait(kWaitForever));
  EXPECT_EQ(p->exit_status(1), 3);

  // A descriptor the caller opened without close-on-exec stays out of the
  // programs: with our write end closed, the pipe has no writer left.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto sleeper = ProcessPipeline::Start({{"sleep", "30"}});
  ASSERT_TRUE(sleeper.ok());
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char c;
  EXPECT_EQ(::read(fds[0], &c, 1), 0);  // end of file, not EAGAIN
  ::close(fds[0]);
}

TEST(ProcessPipelineTest, KillEndsEveryProcessAndWaitCollectsThem) {
  TestPipe out;
  // The shell starts a helper of its own, outliving ProcessGone's patience,
  // and reports its pid.
  auto p = ProcessPipeline::Start({{"sh", "-c", "sleep 600 & echo $!; wait"}, {"cat"}},
                                  {.stdout_fd = out.write_fd});
  ASSERT_TRUE(p.ok()) << p.status().ToString();
  out.CloseWrite();
  const pid_t helper = static_cast<pid_t>(std::stol(out.ReadLine()));
  EXPECT_FALSE(p->Ended());
  EXPECT_FALSE(p->Wait(0ms));
  EXPECT_FALSE(p->exit_status(0).has_value());

  p->Kill();
  ASSERT_TRUE(p->Wait(kWaitForever));
  EXPECT_TRUE(p->Ended());
  EXPECT_EQ(p->exit_status(0), 128 + SIGKILL);
  EXPECT_EQ(p->exit_status(1), 128 + SIGKILL);
  EXPECT_TRUE(ProcessGone(helper));
  EXPECT_TRUE(NoChildLeft());
  ::kill(helper, SIGKILL);  // not left behind should the check above fail
}

TEST(ProcessPipelineTest, DestructorKillsAndCollects) {
  {
    auto running = ProcessPipeline::Start({{"sleep", "30"}, {"cat"}});
    ASSERT_TRUE(running.ok());
    auto finished = ProcessPipeline::Start({{"true"}});
    ASSERT_TRUE(finished.ok());
    // A moved-from pipeline owns nothing; the new owner cleans up.
    ProcessPipeline owner(std::move(*running));
    EXPECT_FALSE(owner.Ended());
  }
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace kex::platform
