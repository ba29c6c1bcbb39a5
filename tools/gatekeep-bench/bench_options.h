// The command line of gatekeep-bench, a load generator for a running
// authentication server.
//
//   gatekeep-bench privilege   --host H --port P --auth-id ID --auth-password PW
//                              (--name NAME | --name-pattern PATTERN)
//                              --account ID --password PW [--app N]
//                              [--sessions 256] [--duration 8] [--depth 1]
//                              [--secure] [--server-pid PID] ...
//   gatekeep-bench login-storm --host H --port P --auth-id ID --auth-password PW
//                              (--name NAME | --name-pattern PATTERN)
//                              [--sessions 12000] [--hold 3] [--server-pid PID] ...
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "gatekeep/client/client.h"
#include "platform/status.h"

namespace kex::tools::bench {

enum class BenchMode { kPrivilege, kLoginStorm };

struct BenchOptions {
  BenchMode mode = BenchMode::kPrivilege;
  std::string host;
  uint16_t port = 3663;
  std::string auth_id;
  std::string auth_password;
  // The client name of session i: the pattern with its one %d (or %0Nd)
  // replaced by i, counting from 0. A plain name serves one session only.
  std::string name_pattern;
  gatekeep::client::ClientKind kind = gatekeep::client::ClientKind::kDvr;
  uint16_t version = 8300;
  bool secure = false;
  int sessions = 256;
  int concurrency = 512;  // connections being set up at once
  double timeout_s = 30;  // for a connection and its login, and for a reply
  std::optional<int> server_pid;
  // privilege
  std::string account;
  std::string password;
  int32_t app = 1;
  double duration_s = 8;
  int depth = 1;  // requests in flight per session
  // login-storm
  double hold_s = 3;
};

std::string BenchUsage();

// Parses the arguments (without the program name). A password given as "-"
// is read as one line from `in`; `env_auth_password` (GATEKEEP_AUTH_PASSWORD)
// stands in for a missing --auth-password. InvalidArgument with a message for
// the user when the line is not usable.
Result<BenchOptions> ParseBenchOptions(const std::vector<std::string>& args, std::istream& in,
                                       const std::optional<std::string>& env_auth_password);

// The name of session `index`. REQUIRES: a pattern that passed parsing.
std::string SessionName(const std::string& pattern, int index);

}  // namespace kex::tools::bench
