/*
 * Drives the benchmark on one asio io_context: RunBench resolves the host and builds a Driver,
 * whose Run creates every Session up front and runs the loop until no work remains. Logins start
 * at most concurrency at a time; each settled login frees a slot for the next, and the last one
 * moves the run to steady load (privilege) or to holding (login-storm). In steady load each reply
 * sends the next request, keeping depth requests in flight per session, until the duration timer
 * starts a drain of up to two seconds; Finish then cancels the timers and closes every socket. All
 * handlers run on the one thread inside io_.run, so report_ needs no locking.
 */
#include "tools/gatekeep-bench/load_driver.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <vector>

#include "common/kwcrypto/client_key.h"
#include "gatekeep/client/payload_records.h"
#include "gatekeep/protocol/frame_cipher.h"
#include "gatekeep/protocol/frames.h"
#include "gatekeep/protocol/login_payload.h"
#include "gatekeep/settings/server_info_frame.h"
#include "platform/text.h"
#include "tools/gatekeep-bench/process_stats.h"
#include "tools/gatekeep-client/json_writer.h"

namespace kex::tools::bench {
namespace {

namespace protocol = gatekeep::protocol;
using protocol::PassData;
using SteadyClock = std::chrono::steady_clock;
using asio::ip::tcp;

// Sorts the samples in place and takes the nearest rank, index q*(n-1) rounded: n = 101 puts p50
// at index 50 and p99 at 99, and n = 1 gives that one sample for every field. An empty set keeps
// count 0 and the default latencies. Microseconds become milliseconds.
LatencySummary Summarize(std::vector<uint32_t>& micros) {
  LatencySummary s;
  s.count = static_cast<int64_t>(micros.size());
  if (micros.empty()) return s;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    const auto i = static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1) + 0.5);
    return micros[std::min(i, micros.size() - 1)] / 1000.0;
  };
  s.p50_ms = at(0.50);
  s.p99_ms = at(0.99);
  s.max_ms = micros.back() / 1000.0;
  return s;
}

// Truncates to 32 bits, which holds about 71 minutes of microseconds.
uint32_t MicrosSince(SteadyClock::time_point t) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - t).count());
}

// Prefixes a 4-byte length in host byte order, the layout Read parses; e.g. a 100-byte frame
// becomes 104 bytes starting with 100.
std::vector<uint8_t> Wire(std::span<const uint8_t> frame) {
  std::vector<uint8_t> wire(4 + frame.size());
  const auto length = static_cast<uint32_t>(frame.size());
  std::memcpy(wire.data(), &length, 4);
  std::memcpy(wire.data() + 4, frame.data(), frame.size());
  return wire;
}

// kFailed and kClosed are terminal: pending read and write handlers return as soon as they see
// either.
enum class State { kIdle, kConnecting, kLoggingIn, kReady, kFailed, kClosed };
// Phases advance kLogin, then kSteady and kDrain for privilege or kHold for login-storm, then
// kDone.
enum class Phase { kLogin, kSteady, kDrain, kHold, kDone };

// Each Session sits in a unique_ptr that never moves, because handlers capture references to it.
struct Session {
  explicit Session(asio::io_context& io, int i) : index(i), socket(io) {}

  int index;
  tcp::socket socket;
  State state = State::kIdle;
  SteadyClock::time_point started;
  SteadyClock::time_point deadline;
  // Received bytes not yet parsed into whole frames; buffer takes each read before it is appended
  // here.
  std::vector<uint8_t> inbox;
  std::array<uint8_t, 4096> buffer{};
  // Queued wire frames; only the front is being written while writing is true, so writes never
  // interleave.
  std::deque<std::vector<uint8_t>> out;
  bool writing = false;
  // Send times of outstanding requests, oldest first; replies are matched to them in order.
  std::deque<SteadyClock::time_point> in_flight;
  // Set only in secure mode when key creation succeeds; server_blob is filled only if the login
  // reply then came back kLoginKeyed.
  std::optional<kwcrypto::ClientKey> key;
  std::vector<uint8_t> server_blob;
  PassData request{};                 // the privilege request, plain
  std::vector<uint8_t> request_wire;  // enciphered and prefixed (unsealed sessions)
};

// Handlers capture this, so the Driver must outlive io_.run; the options and progress stream are
// borrowed from the caller.
class Driver {
 public:
  Driver(const BenchOptions& o, protocol::FrameCipher cipher, tcp::resolver::results_type endpoints,
         std::ostream& progress)
      : o_(o),
        cipher_(std::move(cipher)),
        endpoints_(std::move(endpoints)),
        progress_(progress),
        ticker_(io_),
        phase_timer_(io_) {}

  BenchReport Run() {
    report_.sessions = o_.sessions;
    report_.open_file_limit = RaiseOpenFileLimit();
    // The warning leaves room for 32 descriptors beyond one per session.
    if (report_.open_file_limit < o_.sessions + 32) {
      progress_ << "warning: " << report_.open_file_limit << " open files allowed for " << o_.sessions << " sessions\n";
    }
    if (o_.server_pid) report_.rss_before_kib = ResidentKib(*o_.server_pid);
    sessions_.reserve(static_cast<std::size_t>(o_.sessions));
    for (int i = 0; i < o_.sessions; ++i) sessions_.push_back(std::make_unique<Session>(io_, i));
    login_start_ = SteadyClock::now();
    progress_ << "logging in " << o_.sessions << " sessions\n";
    // StartMore queues the first connects and Tick arms the 250 ms watchdog; run returns once no
    // handler is pending, which Finish brings about.
    StartMore();
    Tick();
    io_.run();
    report_.login_latency = Summarize(login_micros_);
    report_.request_latency = Summarize(request_micros_);
    return report_;
  }

 private:
  // ---- Connections and logins.

  void StartMore() {
    // Keeps at most concurrency logins unsettled; e.g. with concurrency 2 and 4 sessions, sessions
    // 2 and 3 start only as the first two settle.
    while (phase_ == Phase::kLogin && connecting_ < o_.concurrency && next_ < o_.sessions) {
      Connect(*sessions_[static_cast<std::size_t>(next_++)]);
    }
  }

  void Connect(Session& s) {
    ++connecting_;
    s.state = State::kConnecting;
    s.started = SteadyClock::now();
    s.deadline = s.started + Seconds(o_.timeout_s);
    asio::async_connect(s.socket, endpoints_, [this, &s](const asio::error_code& ec, const tcp::endpoint&) {
      // Ignores a result arriving after the session left kConnecting, e.g. after Tick timed it
      // out.
      if (s.state != State::kConnecting) return;
      if (ec) {
        ++report_.unreachable;
        Settle(s, false);
        return;
      }
      asio::error_code ignored;
      // Nagle is turned off so small frames go out at once; failure to set it is ignored.
      s.socket.set_option(tcp::no_delay(true), ignored);
      s.state = State::kLoggingIn;
      // The login is queued and the first read armed together; Read keeps re-arming itself until
      // the session fails or closes.
      SendLogin(s);
      Read(s);
    });
  }

  void SendLogin(Session& s) {
    PassData frame = protocol::MakePassData(platform::LocalNow(platform::Clock::System()));
    frame.command = protocol::kCmdLogin;
    frame.version = o_.version;
    frame.clientNo = static_cast<int32_t>(o_.kind);
    platform::text::CopyToField(frame.name, SessionName(o_.name_pattern, s.index));
    std::span<const uint8_t> blob;
    // A fresh client key's blob rides in the login payload; if key creation fails, the login goes
    // without a blob and the session stays unsealed.
    if (o_.secure) {
      auto key = kwcrypto::ClientKey::Create();
      if (key.ok()) {
        s.key = std::move(key.value());
        blob = s.key->blob();
      }
    }
    // A payload that cannot be built counts as a login error and fails the session with nothing
    // sent.
    if (!protocol::BuildLoginPayload(frame, o_.auth_id, o_.auth_password, blob, 33).ok()) {
      ++report_.login_errors;
      Settle(s, false);
      return;
    }
    Send(s, Wire(cipher_.Encipher(frame)));
  }

  void OnLoginReply(Session& s, const PassData& reply) {
    // Latency and the code tally include refused logins, measured from the connect start.
    login_micros_.push_back(MicrosSince(s.started));
    ++report_.login_codes[reply.application];
    if (reply.application != protocol::kLoginOk) {
      ++report_.refused;
      Settle(s, false);
      return;
    }
    // The server's blob is kept only for a keyed reply whose length fits a payload; without it
    // SendRequest uses the prebuilt unsealed wire frame.
    if (s.key && reply.result == protocol::kLoginKeyed && reply.length > 0 &&
        reply.length <= static_cast<int32_t>(protocol::kPayloadSize)) {
      s.server_blob.assign(reply.payload, reply.payload + reply.length);
    }
    // The request copies the handles and name the server returned; its enciphered wire form is
    // built once here and reused by unsealed sessions.
    if (o_.mode == BenchMode::kPrivilege) {
      s.request = protocol::MakePassData(platform::LocalNow(platform::Clock::System()));
      s.request.version = o_.version;
      s.request.dvrId = reply.dvrId;
      s.request.linkHandle = reply.linkHandle;
      s.request.connHandle = reply.connHandle;
      std::memcpy(s.request.name, reply.name, sizeof s.request.name);
      gatekeep::client::BuildPrivilegeRequest(s.request, protocol::kCmdGetPrivilege64, o_.app, o_.account, o_.password);
      s.request_wire = Wire(cipher_.Encipher(s.request));
    }
    s.state = State::kReady;
    ++report_.logged_in;
    Settle(s, true);
  }

  // A session's login is over, one way or the other.
  void Settle(Session& s, bool ok) {
    // A failed login closes first; either way a slot is freed and, unless this was the last login,
    // StartMore fills it.
    if (!ok) Close(s, State::kFailed);
    --connecting_;
    ++settled_;
    if (settled_ % 1000 == 0) progress_ << "  " << settled_ << " logins settled\n";
    // The last login to settle, ok or not, ends the login phase: its duration and the server's
    // memory after logins are recorded before the next phase starts.
    if (settled_ == o_.sessions) {
      report_.login_seconds = std::chrono::duration<double>(SteadyClock::now() - login_start_).count();
      if (o_.server_pid) report_.rss_after_kib = ResidentKib(*o_.server_pid);
      progress_ << report_.logged_in << " of " << o_.sessions << " sessions logged in\n";
      if (o_.mode == BenchMode::kPrivilege) {
        BeginSteady();
      } else {
        BeginHold();
      }
      return;
    }
    StartMore();
  }

  // ---- Steady load.

  void BeginSteady() {
    phase_ = Phase::kSteady;
    window_start_ = SteadyClock::now();
    progress_ << "sending requests for " << o_.duration_s << " s\n";
    for (auto& s : sessions_) {
      // Each ready session starts with depth requests; depth 2 with 4 ready sessions puts 8 in
      // flight.
      for (int i = 0; s->state == State::kReady && i < o_.depth; ++i) SendRequest(*s);
    }
    phase_timer_.expires_after(Seconds(o_.duration_s));
    // When the duration runs out, the rate window closes, replies stop sending more, and a
    // 2-second timer bounds the drain; DrainCheck may finish at once. A cancelled wait does
    // nothing.
    phase_timer_.async_wait([this](const asio::error_code& ec) {
      if (ec) return;
      window_end_ = SteadyClock::now();
      report_.window_seconds = std::chrono::duration<double>(window_end_ - window_start_).count();
      phase_ = Phase::kDrain;
      phase_timer_.expires_after(std::chrono::seconds(2));
      phase_timer_.async_wait([this](const asio::error_code& e) {
        if (!e) Finish();
      });
      DrainCheck();
    });
  }

  void SendRequest(Session& s) {
    // Sealed sessions seal a fresh copy of the plain request to the server's key on each send and
    // set cryptFlag; a sealed payload too big for a frame loses the session.
    if (!s.server_blob.empty()) {
      PassData frame = s.request;
      const auto length = static_cast<std::size_t>(frame.length);
      auto sealed = kwcrypto::ClientKey::SealTo(s.server_blob, std::span<const uint8_t>(frame.payload, length));
      if (!sealed.ok() || sealed->size() > protocol::kPayloadSize) {
        Lose(s);
        return;
      }
      std::memset(frame.payload, 0, sizeof frame.payload);
      std::memcpy(frame.payload, sealed->data(), sealed->size());
      frame.length = static_cast<int32_t>(sealed->size());
      frame.cryptFlag = 1;
      Send(s, Wire(cipher_.Encipher(frame)));
    } else {
      Send(s, s.request_wire);
    }
    // One in_flight entry is pushed per queued request.
    s.in_flight.push_back(SteadyClock::now());
  }

  void OnRequestReply(Session& s, PassData& reply) {
    // A reply with nothing outstanding is a stray and is not timed.
    if (s.in_flight.empty()) {
      ++report_.strays;
      return;
    }
    const SteadyClock::time_point sent = s.in_flight.front();
    s.in_flight.pop_front();
    // For sealed sessions, a flagged reply that is not a failure must open with the client key;
    // the length is clamped into the payload first. Failing to open counts an error but keeps the
    // session.
    if (s.key && !s.server_blob.empty() && reply.cryptFlag != 0 && reply.result != protocol::kResultFailure) {
      const auto length = std::clamp<int32_t>(reply.length, 0, protocol::kPayloadSize);
      if (!s.key->Open(std::span<const uint8_t>(reply.payload, static_cast<std::size_t>(length))).ok()) {
        ++report_.errors;
      }
    }
    // A nonzero result still completes its request; it is only tallied.
    if (reply.result != 0) ++report_.refused_replies;
    // Only steady-phase replies are counted, timed and followed by another request; during drain
    // they just let DrainCheck see whether the last request was answered.
    if (phase_ == Phase::kSteady) {
      ++report_.requests;
      request_micros_.push_back(MicrosSince(sent));
      SendRequest(s);
    } else if (phase_ == Phase::kDrain) {
      DrainCheck();
    }
  }

  void DrainCheck() {
    for (const auto& s : sessions_) {
      // Failed sessions had in_flight cleared by Close, so they never hold the drain up.
      if (s->state == State::kReady && !s->in_flight.empty()) return;
    }
    Finish();
  }

  // ---- Holding (login-storm).

  void BeginHold() {
    phase_ = Phase::kHold;
    progress_ << "holding " << report_.logged_in << " sessions for " << o_.hold_s << " s\n";
    phase_timer_.expires_after(Seconds(o_.hold_s));
    phase_timer_.async_wait([this](const asio::error_code& ec) {
      if (!ec) Finish();
    });
  }

  void Finish() {
    // Finish is reached from drain replies, Lose and both timers; later calls return at once.
    if (phase_ == Phase::kDone) return;
    // The last memory sample is taken before the phase turns kDone.
    if (o_.server_pid) SampleRss();
    phase_ = Phase::kDone;
    // With both timers cancelled and every socket closed, io_.run runs out of work and Run
    // returns.
    ticker_.cancel();
    phase_timer_.cancel();
    for (auto& s : sessions_) {
      if (s->state != State::kFailed) Close(*s, State::kClosed);
    }
  }

  // ---- Time-outs and memory samples, four times a second.

  void Tick() {
    // Re-arms after each tick until the phase is kDone.
    ticker_.expires_after(std::chrono::milliseconds(250));
    ticker_.async_wait([this](const asio::error_code& ec) {
      if (ec || phase_ == Phase::kDone) return;
      const auto now = SteadyClock::now();
      const auto timeout = Seconds(o_.timeout_s);
      for (auto& s : sessions_) {
        // Logins past their deadline settle as errors; a ready session whose oldest request waited
        // longer than the timeout is lost.
        if ((s->state == State::kConnecting || s->state == State::kLoggingIn) && now > s->deadline) {
          ++report_.login_errors;
          Settle(*s, false);
        } else if (s->state == State::kReady && !s->in_flight.empty() && now - s->in_flight.front() > timeout) {
          Lose(*s);
        }
        // Settle or Lose may have finished the run, so the loop stops touching sessions.
        if (phase_ == Phase::kDone) return;
      }
      // Memory is sampled only during load or hold.
      if (o_.server_pid && (phase_ == Phase::kSteady || phase_ == Phase::kHold)) SampleRss();
      Tick();
    });
  }

  void SampleRss() {
    const auto rss = ResidentKib(*o_.server_pid);
    // A missing sample leaves the peak unchanged.
    if (rss && (!report_.rss_peak_kib || *rss > *report_.rss_peak_kib)) report_.rss_peak_kib = rss;
  }

  // ---- Reading and writing.

  void Read(Session& s) {
    s.socket.async_read_some(asio::buffer(s.buffer), [this, &s](const asio::error_code& ec, std::size_t n) {
      // Reads completing after the session closed are dropped without counting.
      if (s.state == State::kFailed || s.state == State::kClosed) return;
      if (ec) {
        Broken(s);
        return;
      }
      s.inbox.insert(s.inbox.end(), s.buffer.begin(), s.buffer.begin() + static_cast<std::ptrdiff_t>(n));
      std::size_t at = 0;
      // Parses every whole frame; 14 bytes starting with length 8 yield one 8-byte frame at offset
      // 4, and the last 2 bytes wait for the next read.
      while (s.inbox.size() - at >= 4) {
        uint32_t length = 0;
        std::memcpy(&length, s.inbox.data() + at, 4);
        // A length above 64 KiB breaks the connection rather than waiting for that much data.
        if (length > 64 * 1024) {
          Broken(s);
          return;
        }
        if (s.inbox.size() - at - 4 < length) break;
        OnFrame(s, std::span<uint8_t>(s.inbox.data() + at + 4, length));
        at += 4 + length;
        // OnFrame may have closed the session, ending all use of its inbox.
        if (s.state == State::kFailed || s.state == State::kClosed) return;
      }
      // Consumed bytes are erased only after the loop, so frames handed to OnFrame point into a
      // buffer that has not moved.
      s.inbox.erase(s.inbox.begin(), s.inbox.begin() + static_cast<std::ptrdiff_t>(at));
      Read(s);
    });
  }

  void OnFrame(Session& s, std::span<uint8_t> frame) {
    // Frames are deciphered in place; one that is empty, not a whole number of cipher blocks, or
    // fails to decipher is a stray.
    if (frame.empty() || frame.size() % protocol::FrameCipher::kBlockSize != 0 ||
        !cipher_.Decipher(frame, frame).ok()) {
      ++report_.strays;
      return;
    }
    int32_t first = 0;
    std::memcpy(&first, frame.data(), sizeof first);
    // A frame the size of PassServerInfo whose first int is its command is counted as a
    // server-info frame.
    if (frame.size() == sizeof(gatekeep::PassServerInfo) && first == gatekeep::kPassServerInfoCommand) {
      ++report_.server_infos;
      return;
    }
    if (frame.size() != protocol::kFrameSize) {
      ++report_.strays;
      return;
    }
    PassData data;
    std::memcpy(&data, frame.data(), sizeof data);
    // Keep-alives count in any state; a login reply is taken only while logging in and a privilege
    // reply only once ready; anything else is a stray.
    if (data.command == protocol::kCmdKeepAlive) {
      ++report_.keep_alives;
    } else if (s.state == State::kLoggingIn && data.command == protocol::kCmdLogin) {
      OnLoginReply(s, data);
    } else if (s.state == State::kReady && data.command == protocol::kCmdGetPrivilege64) {
      OnRequestReply(s, data);
    } else {
      ++report_.strays;
    }
  }

  void Send(Session& s, std::vector<uint8_t> wire) {
    s.out.push_back(std::move(wire));
    // Starts writing only if no write is in progress; Write drains the queue in order.
    if (!s.writing) Write(s);
  }

  void Write(Session& s) {
    s.writing = true;
    // The buffer refers to out.front(), which stays in place while Send pushes behind it, since
    // deque push_back keeps existing elements where they are.
    asio::async_write(s.socket, asio::buffer(s.out.front()), [this, &s](const asio::error_code& ec, std::size_t) {
      if (s.state == State::kFailed || s.state == State::kClosed) return;
      s.out.pop_front();
      if (ec) {
        Broken(s);
        return;
      }
      if (s.out.empty()) {
        s.writing = false;
      } else {
        Write(s);
      }
    });
  }

  // The connection broke or the server closed it.
  void Broken(Session& s) {
    // A break during login is a login error; during load or drain it loses the session; while held
    // it counts an error and closes, without a drain check.
    if (s.state == State::kConnecting || s.state == State::kLoggingIn) {
      ++report_.login_errors;
      Settle(s, false);
    } else if (s.state == State::kReady && phase_ != Phase::kHold && phase_ != Phase::kDone) {
      Lose(s);
    } else if (s.state == State::kReady) {
      ++report_.errors;  // closed while held
      Close(s, State::kFailed);
    }
  }

  // A logged-in session is lost: counted, closed, no longer waited for.
  void Lose(Session& s) {
    // In the drain phase, losing the last session with outstanding requests can finish the run.
    ++report_.errors;
    Close(s, State::kFailed);
    if (phase_ == Phase::kDrain) DrainCheck();
  }

  void Close(Session& s, State state) {
    s.state = state;
    // Clearing in_flight drops the session from drain and time-out checks.
    s.in_flight.clear();
    asio::error_code ignored;
    s.socket.close(ignored);
  }

  static SteadyClock::duration Seconds(double s) {
    // Converts fractional seconds, e.g. 0.5, to the clock's duration.
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(s));
  }

  const BenchOptions& o_;
  protocol::FrameCipher cipher_;
  // Declared before the timers, which are constructed from it.
  asio::io_context io_;
  tcp::resolver::results_type endpoints_;
  std::ostream& progress_;
  asio::steady_timer ticker_;
  asio::steady_timer phase_timer_;
  std::vector<std::unique_ptr<Session>> sessions_;
  Phase phase_ = Phase::kLogin;
  // next_ is the next session to connect, connecting_ counts logins not yet settled, settled_
  // those that have.
  int next_ = 0;
  int connecting_ = 0;
  int settled_ = 0;
  SteadyClock::time_point login_start_;
  SteadyClock::time_point window_start_;
  SteadyClock::time_point window_end_;
  std::vector<uint32_t> login_micros_;
  std::vector<uint32_t> request_micros_;
  BenchReport report_;
};

// Three decimals: 1.5 prints as "1.500 ms".
std::string Ms(double v) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(3);
  s << v << " ms";
  return s.str();
}

// A missing sample prints as "-".
std::string Kib(const std::optional<int64_t>& v) { return v ? std::to_string(*v) + " KiB" : "-"; }

JsonObject LatencyJson(const LatencySummary& l) {
  JsonObject o;
  o.Add("count", l.count).Add("p50_ms", l.p50_ms).Add("p99_ms", l.p99_ms).Add("max_ms", l.max_ms);
  return o;
}

}  // namespace

Result<BenchReport> RunBench(const BenchOptions& options, std::ostream& progress) {
  // Cipher creation and name resolution happen before any session starts; either failure is
  // returned and nothing runs.
  auto cipher = protocol::FrameCipher::Create(CipherKeys());
  if (!cipher.ok()) return cipher.status();
  asio::io_context resolver_io;
  tcp::resolver resolver(resolver_io);
  asio::error_code ec;
  auto endpoints = resolver.resolve(options.host, std::to_string(options.port), tcp::resolver::numeric_service, ec);
  if (ec) return Status::IoError("cannot resolve " + options.host + ": " + ec.message());
  Driver driver(options, std::move(cipher.value()), endpoints, progress);
  return driver.Run();
}

int ExitCode(const BenchReport& r) {
  // Every session unreachable gives 3; all logged in with no errors gives 0; anything else gives
  // 1, e.g. 3 of 4 logged in.
  if (r.sessions > 0 && r.unreachable == r.sessions) return 3;
  return r.logged_in == r.sessions && r.errors == 0 ? 0 : 1;
}

std::string HumanSummary(const BenchOptions& o, const BenchReport& r) {
  std::ostringstream s;
  const bool privilege = o.mode == BenchMode::kPrivilege;
  s << (privilege ? "privilege" : "login-storm") << " against " << o.host << ":" << o.port
    << (o.secure ? " (secure)" : "") << "\n";
  s << "  sessions        " << r.logged_in << " of " << r.sessions << " logged in";
  // The breakdown prints only when some login failed; "lost" counts login_errors.
  if (r.refused + r.unreachable + r.login_errors > 0) {
    s << " (" << r.refused << " refused, " << r.unreachable << " unreachable, " << r.login_errors << " lost)";
  }
  s << "\n";
  for (const auto& [code, count] : r.login_codes) {
    s << "    " << gatekeep::client::LoginCodeName(code) << ": " << count << "\n";
  }
  // Rates are 0 when no time was measured, avoiding a division by zero.
  const double logins_per_s = r.login_seconds > 0 ? r.logged_in / r.login_seconds : 0;
  s << "  logins          " << static_cast<int64_t>(logins_per_s) << "/s over " << r.login_seconds << " s; p50 "
    << Ms(r.login_latency.p50_ms) << ", p99 " << Ms(r.login_latency.p99_ms) << ", max " << Ms(r.login_latency.max_ms)
    << "\n";
  if (privilege) {
    const double rps = r.window_seconds > 0 ? static_cast<double>(r.requests) / r.window_seconds : 0;
    s << "  requests        " << r.requests << " in " << r.window_seconds << " s = " << static_cast<int64_t>(rps)
      << "/s (depth " << o.depth << ")\n";
    s << "  latency         p50 " << Ms(r.request_latency.p50_ms) << ", p99 " << Ms(r.request_latency.p99_ms)
      << ", max " << Ms(r.request_latency.max_ms) << "\n";
    s << "  errors          " << r.errors << " (replies with a result other than 0: " << r.refused_replies << ")\n";
  }
  s << "  unasked frames  " << r.keep_alives << " keep-alives, " << r.server_infos << " failover lists, " << r.strays
    << " strays\n";
  if (o.server_pid) {
    s << "  server memory   before " << Kib(r.rss_before_kib) << ", after logins " << Kib(r.rss_after_kib) << ", peak "
      << (privilege ? "under load " : "while holding ") << Kib(r.rss_peak_kib) << "\n";
  }
  return s.str();
}

std::string JsonLine(const BenchOptions& o, const BenchReport& r) {
  const bool privilege = o.mode == BenchMode::kPrivilege;
  JsonObject j;
  j.Add("mode", privilege ? "privilege" : "login-storm")
      .Add("host", o.host)
      .Add("port", static_cast<int64_t>(o.port))
      .Add("secure", o.secure)
      .Add("sessions", static_cast<int64_t>(r.sessions))
      .Add("logged_in", static_cast<int64_t>(r.logged_in))
      .Add("login_refused", static_cast<int64_t>(r.refused))
      .Add("unreachable", static_cast<int64_t>(r.unreachable))
      .Add("login_errors", static_cast<int64_t>(r.login_errors))
      .Add("login_seconds", r.login_seconds)
      .Add("logins_per_s", r.login_seconds > 0 ? r.logged_in / r.login_seconds : 0.0)
      .AddRaw("login_latency", LatencyJson(r.login_latency).str());
  if (privilege) {
    j.Add("depth", static_cast<int64_t>(o.depth))
        .Add("duration_s", r.window_seconds)
        .Add("requests", r.requests)
        .Add("requests_per_s", r.window_seconds > 0 ? static_cast<double>(r.requests) / r.window_seconds : 0.0)
        .AddRaw("latency", LatencyJson(r.request_latency).str())
        .Add("errors", r.errors)
        .Add("refused_replies", r.refused_replies);
  } else {
    j.Add("hold_s", o.hold_s).Add("errors", r.errors);
  }
  j.Add("keep_alives", r.keep_alives).Add("server_infos", r.server_infos).Add("strays", r.strays);
  JsonObject rss;
  // Missing samples are written as JSON null so every key is present.
  auto add = [&rss](const char* key, const std::optional<int64_t>& v) {
    if (v) {
      rss.Add(key, *v);
    } else {
      rss.AddRaw(key, "null");
    }
  };
  add("before", r.rss_before_kib);
  add("after", r.rss_after_kib);
  // The peak's key name depends on the mode.
  add(privilege ? "peak_under_load" : "holding", r.rss_peak_kib);
  j.AddRaw("server_rss_kib", rss.str());
  j.Add("open_file_limit", r.open_file_limit);
  return j.str();
}

}  // namespace kex::tools::bench
