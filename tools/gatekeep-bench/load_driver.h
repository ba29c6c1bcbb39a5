// The load of gatekeep-bench: many sessions on one thread with non-blocking
// sockets (standalone Asio), each speaking the framing, the frame cipher and,
// with --secure, the sealed payloads of a keyed session.
//
//   privilege    every session logs in (at most `concurrency` connecting at
//                once); then each keeps `depth` PASS_CMD_GET_PRIVILEGE_64
//                requests in flight for `duration` seconds. Replies that
//                arrive within that window are counted and timed.
//   login-storm  every session connects and logs in as fast as
//                `concurrency` allows; the sessions are then held open for
//                `hold` seconds and closed.
//
// Thread-safety: RunBench blocks the calling thread and runs everything on it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "platform/status.h"
#include "tools/gatekeep-bench/bench_options.h"

namespace kex::tools::bench {

struct LatencySummary {
  int64_t count = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
};

struct BenchReport {
  int sessions = 0;
  int logged_in = 0;
  int unreachable = 0;   // no connection
  int refused = 0;       // a login code other than PASS_LOGIN_OK
  int login_errors = 0;  // connection lost or no login reply in time
  std::map<int32_t, int> login_codes;
  double login_seconds = 0;      // from the first connect to the last login settled
  LatencySummary login_latency;  // connect to login reply
  // privilege
  int64_t requests = 0;  // replies within the window
  double window_seconds = 0;
  LatencySummary request_latency;
  int64_t refused_replies = 0;  // result other than 0
  int64_t errors = 0;           // sessions lost, replies not in time or not readable
  // both
  int64_t keep_alives = 0;
  int64_t server_infos = 0;
  int64_t strays = 0;
  std::optional<int64_t> rss_before_kib;
  std::optional<int64_t> rss_after_kib;  // once every login settled
  std::optional<int64_t> rss_peak_kib;   // highest seen while loaded (steady or holding)
  int64_t open_file_limit = 0;
};

// Runs the load; progress lines go to `progress`. An error only when the run
// cannot start (the host does not resolve, the cipher cannot be set up).
Result<BenchReport> RunBench(const BenchOptions& options, std::ostream& progress);

// 0 when every session logged in and nothing failed; 3 when no session
// could connect; 1 otherwise.
int ExitCode(const BenchReport& report);

std::string HumanSummary(const BenchOptions& options, const BenchReport& report);
// One line of JSON (no newline).
std::string JsonLine(const BenchOptions& options, const BenchReport& report);

}  // namespace kex::tools::bench
