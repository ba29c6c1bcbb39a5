// Test support: kex_keyledger_peer run as a real second process (fork and
// exec), with its standard input and output on pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kex::keyledger::testing {

class Peer {
 public:
  // Starts the peer with `args`; it inherits the environment (KEX_ROOT).
  explicit Peer(const std::vector<std::string>& args);
  ~Peer();  // kills a peer that still runs
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The next line of its output without the line feed; "" on time-out or end.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void WriteLine(const std::string& line);
  void Kill();
  // SIGSTOP / SIGCONT: a process stopped while it holds a lock.
  void Stop();
  void Continue();
  pid_t pid() const { return pid_; }
  // Exit status (128 + signal when killed), or -1 after the time-out.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Runs the peer to its end and returns its first output line.
  static std::string Run(const std::vector<std::string>& args);

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // its standard input
  int out_ = -1;  // its standard output
  std::string buffer_;
  bool reaped_ = false;
};

}  // namespace kex::keyledger::testing
