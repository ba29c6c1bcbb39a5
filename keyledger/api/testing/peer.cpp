/*
 * Runs the peer program as a forked child whose standard input and output are pipes held by the
 * parent. The constructor wires the pipes and execs the program. WriteLine sends one line.
 * ReadLine collects output in buffer_ and hands back one complete line at a time, within a time
 * limit. Wait records in reaped_ that the child was collected, so the destructor kills and reaps
 * only a child that was not.
 */
#include "keyledger/api/testing/peer.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/testing/child_process.h"

namespace kex::keyledger::testing {

Peer::Peer(const std::vector<std::string>& args) {
  int in[2];
  int out[2];
  // Without both pipes the peer cannot be driven, so the test process aborts.
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
  pid_ = ::fork();
  if (pid_ < 0) std::abort();
  // In the child, the pipe ends move to fds 0 and 1 and every original descriptor is closed. This
  // way the parent closing its write end gives the child end of input.
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    static const char kPath[] = KEX_PEER_PATH;
    argv.push_back(const_cast<char*>(kPath));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs argv terminated by a null pointer, with the program's path as argv[0].
    argv.push_back(nullptr);
    ::execv(kPath, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

Peer::~Peer() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
}

std::string Peer::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // On timeout, bytes without a line feed stay in buffer_ for the next call.
    if (left.count() <= 0) return "";
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char buf[256];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return "";
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

void Peer::WriteLine(const std::string& line) {
  const std::string data = line + "\n";
  (void)::write(in_, data.data(), data.size());
}

void Peer::Kill() { ::kill(pid_, SIGKILL); }
void Peer::Stop() { ::kill(pid_, SIGSTOP); }
void Peer::Continue() { ::kill(pid_, SIGCONT); }

// reaped_ set by WaitForChild keeps the destructor from killing an already collected pid.
int Peer::Wait(std::chrono::milliseconds timeout) { return kex::testing::WaitForChild(pid_, timeout, &reaped_); }

// The first line is read before waiting. If none arrives within ReadLine's default timeout, Run
// returns "".
std::string Peer::Run(const std::vector<std::string>& args) {
  Peer peer(args);
  std::string line = peer.ReadLine();
  peer.Wait();
  return line;
}

}  // namespace kex::keyledger::testing
