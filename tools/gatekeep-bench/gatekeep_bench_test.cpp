/*
 * Checks gatekeep-bench from its command line to its report: parsing refusals and defaults,
 * session naming, and whole runs of both modes against an in-process BenchServer. BenchServer
 * wraps a FakeServer whose Answer callback records each login name, returns its own public key to
 * clients that sent one, and reopens and reseals enciphered requests, so secure runs exercise both
 * directions of the key exchange. Small builds options sized for quick runs. Each run's report is
 * checked through its counters, ExitCode and JsonLine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

#include "common/kwcrypto/key_blob.h"
#include "common/kwcrypto/kwcrypto.h"
#include "gatekeep/client/testing/fake_server.h"
#include "gatekeep/protocol/login_payload.h"
#include "platform/text.h"
#include "tools/gatekeep-bench/bench_options.h"
#include "tools/gatekeep-bench/load_driver.h"

namespace kex::tools::bench {
namespace {

namespace protocol = gatekeep::protocol;
using gatekeep::client::testing::Bytes;
using gatekeep::client::testing::BytesOf;
using gatekeep::client::testing::FakeServer;
using gatekeep::client::testing::FrameOf;
using protocol::PassData;

// Prepends the connection and auth flags a valid command line needs, then appends the case's own
// flags; the result still lacks the mode word, which Mode adds.
std::vector<std::string> Args(std::initializer_list<std::string> extra) {
  std::vector<std::string> args = {"--host", "127.0.0.1", "--auth-id", "admin", "--auth-password", "pw"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Puts the mode word first, since parsing reads it ahead of any flag; e.g. Mode("privilege",
// {"--x"}) gives {"privilege", "--x"}.
std::vector<std::string> Mode(const std::string& mode, std::vector<std::string> rest) {
  rest.insert(rest.begin(), mode);
  return rest;
}

// stdin_text becomes the stream that "-" passwords are read from, and no environment password is
// passed, so a missing --auth-password cannot be filled in.
Result<BenchOptions> Parse(const std::vector<std::string>& args, const std::string& stdin_text = "") {
  std::istringstream in(stdin_text);
  return ParseBenchOptions(args, in, std::nullopt);
}

// A width pads but never truncates (123456 keeps all six digits), and %% yields one literal
// percent beside the single %d.
TEST(BenchOptionsTest, SessionNamesFollowThePattern) {
  EXPECT_EQ(SessionName("bench-%05d", 7), "bench-00007");
  EXPECT_EQ(SessionName("bench-%05d", 123456), "bench-123456");
  EXPECT_EQ(SessionName("dvr%d-x", 12), "dvr12-x");
  EXPECT_EQ(SessionName("100%%-%d", 3), "100%-3");
  // SessionName itself formats a pattern with no %d, as here.
  EXPECT_EQ(SessionName("solo%%", 0), "solo%");
}

// Each case must fail, and its message must contain the expected fragment, so rewording a message
// breaks this test. The last case omits --auth-password with no environment value to stand in for
// it.
TEST(BenchOptionsTest, UnusableLinesAreRefused) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no mode"},
      {Mode("flood", Args({})), "unknown mode flood"},
      {Mode("privilege", Args({"--name-pattern", "b-%05d", "--account", "a"})), "--account and --password"},
      {Mode("privilege", Args({"--name", "dvr-1", "--account", "a", "--password", "p"})), "--name serves one session"},
      {Mode("privilege", Args({"--name-pattern", "bench", "--account", "a", "--password", "p"})), "exactly one %d"},
      {Mode("privilege", Args({"--name-pattern", "%d-%d", "--account", "a", "--password", "p"})), "exactly one %d"},
      {Mode("privilege", Args({"--name-pattern", "b-%s", "--account", "a", "--password", "p"})), "exactly one %d"},
      {Mode("login-storm", Args({"--name-pattern", "b-%05d", "--depth", "2"})), "login-storm does not take --depth"},
      {Mode("privilege", Args({"--name-pattern", "b%d", "--account", "a", "--password", "p", "--hold", "1"})),
       "privilege does not take --hold"},
      {Mode("login-storm", Args({"--name-pattern", "b-%05d", "--sessions", "0"})), "--sessions"},
      {Mode("login-storm", Args({"--name-pattern", "b-%05d", "--port", "0"})), "--port"},
      {Mode("login-storm", {"--host", "h", "--auth-id", "a", "--name-pattern", "b%d"}), "--auth-password is needed"},
  };
  for (const auto& c : cases) {
    // Labels any failure with its fragment, since the cases have no names.
    SCOPED_TRACE(c.message);
    const auto parsed = Parse(c.args);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.status().message().find(c.message), std::string::npos) << parsed.status().message();
  }
}

// Defaults: login-storm runs 12000 sessions held 3 s; privilege runs depth 1 for 8 s. The two "-"
// passwords consume standard-input lines in flag order, auth first, then account.
TEST(BenchOptionsTest, DefaultsAndPasswordsFromStandardInput) {
  auto storm = Parse(Mode("login-storm", Args({"--name-pattern", "bench-%05d"})));
  ASSERT_TRUE(storm.ok()) << storm.status().ToString();
  EXPECT_EQ(storm->sessions, 12000);
  EXPECT_EQ(storm->hold_s, 3);

  // --name is accepted with --sessions 1, unlike the refused case where it meets the default 256
  // sessions.
  auto privilege = Parse(Mode("privilege", {"--host", "h", "--auth-id", "a", "--auth-password", "-", "--name", "only",
                                            "--sessions", "1", "--account", "alice", "--password", "-"}),
                         "auth-pw\naccount-pw\n");
  ASSERT_TRUE(privilege.ok()) << privilege.status().ToString();
  EXPECT_EQ(privilege->auth_password, "auth-pw");
  EXPECT_EQ(privilege->password, "account-pw");
  EXPECT_EQ(privilege->depth, 1);
  EXPECT_EQ(privilege->duration_s, 8);
  // A plain name is stored as the pattern and comes back unchanged for index 0.
  EXPECT_EQ(SessionName(privilege->name_pattern, 0), "only");
}

// A server that logs every session in (recording the names), hands out its
// key to secure clients and answers privilege requests, opening and sealing
// payloads per connection as the server does.
class BenchServer {
 public:
  // Members initialize in declaration order, so context_ and key_ exist before server_, declared
  // last, starts answering frames.
  BenchServer()
      : context_(KwCrypInit(0, 0)),
        key_(KwCryptGenKey(context_, 0)),
        server_([this](std::span<const uint8_t> frame) { return Answer(frame); }, CipherKeys(), true) {
    // length starts at the capacity of blob_ and is passed to the export by pointer.
    int32_t length = static_cast<int32_t>(blob_.size());
    KwExportPublicKey(key_, &length, blob_.data());
  }
  // The key is destroyed before the context that made it is uninitialised.
  ~BenchServer() {
    KwCryptDestroyKey(key_);
    KwCrypUninit(context_);
  }

  uint16_t port() const { return server_.port(); }
  std::set<std::string> names() const {
    std::lock_guard lock(mu_);
    return names_;
  }

 private:
  // Runs on FakeServer's connection threads, so names_ is touched only under mu_.
  FakeServer::Reply Answer(std::span<const uint8_t> frame) {
    // thread_local keeps one client blob per connection thread; a login overwrites it, and later
    // requests on that connection reseal to it.
    thread_local Bytes client_blob;  // each connection has a thread of its own
    PassData data = FrameOf<PassData>(frame);
    if (data.command == protocol::kCmdLogin) {
      {
        std::lock_guard lock(mu_);
        names_.insert(std::string(platform::text::FieldView(data.name)));
      }
      // A login whose payload carries a nonzero first key byte is treated as secure: the client's
      // blob is kept, and the reply carries this server's public key with result kLoginKeyed
      // instead of plain kLoginOk.
      auto items = protocol::ParseLoginPayload(data, kwcrypto::kKeyBlobSize);
      PassData reply = gatekeep::client::testing::LoginAnswer(data, protocol::kLoginOk);
      if (items.ok() && items->key_blob[0] != 0) {
        client_blob.assign(items->key_blob.begin(), items->key_blob.end());
        std::memset(reply.payload, 0, sizeof reply.payload);
        std::memcpy(reply.payload, blob_.data(), blob_.size());
        reply.length = static_cast<int32_t>(blob_.size());
        reply.result = protocol::kLoginKeyed;
      }
      return FakeServer::Send({BytesOf(reply)});
    }
    // Enciphered requests are opened with the server key, then resealed to the client's blob so
    // the driver's Open check sees a real sealed reply; a payload that does not open comes back as
    // kResultFailure.
    if (data.cryptFlag != 0) {
      KwCryptBuffer* plain = KwDecrypt(key_, data.payload, data.length);
      if (plain == nullptr) {
        data.result = protocol::kResultFailure;
        return FakeServer::Send({BytesOf(data)});
      }
      std::memset(data.payload, 0, sizeof data.payload);
      std::memcpy(data.payload, plain->data, static_cast<std::size_t>(plain->length));
      data.length = plain->length;
      KwFreeCryptBuffer(plain);
      KwCryptBuffer* sealed = KwEncryptByKey(context_, client_blob.data(), static_cast<int32_t>(client_blob.size()),
                                             data.payload, data.length);
      std::memset(data.payload, 0, sizeof data.payload);
      std::memcpy(data.payload, sealed->data, static_cast<std::size_t>(sealed->length));
      data.length = sealed->length;
      KwFreeCryptBuffer(sealed);
    }
    // Plain and resealed requests alike get the default answer with result 0, which the run test
    // expects as zero refused replies.
    return FakeServer::Send({BytesOf(gatekeep::client::testing::DefaultAnswer(data, 0))});
  }

  uint32_t context_;
  uint32_t key_;
  kwcrypto::KeyBlob blob_{};
  mutable std::mutex mu_;
  std::set<std::string> names_;  // GUARDED_BY(mu_)
  FakeServer server_;
};

// Four sessions at concurrency 2 log in in at least two waves; depth 2 keeps two requests in
// flight per session; hold_s 0 ends a storm right after its logins.
BenchOptions Small(BenchMode mode, uint16_t port) {
  BenchOptions o;
  o.mode = mode;
  o.host = "127.0.0.1";
  o.port = port;
  o.auth_id = "admin";
  o.auth_password = "pw";
  o.name_pattern = "bench-%05d";
  o.sessions = 4;
  o.concurrency = 2;
  o.account = "alice";
  o.password = "secret";
  o.duration_s = 0.5;
  o.depth = 2;
  o.hold_s = 0;
  return o;
}

// Runs the same privilege load plain and secure; zero errors in the secure pass shows every
// resealed reply opened with its session's key.
TEST(BenchRunTest, PrivilegeLoadRunsEverySessionUnderItsOwnName) {
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "secure" : "plain");
    BenchServer server;
    BenchOptions o = Small(BenchMode::kPrivilege, server.port());
    o.secure = secure;
    std::ostringstream progress;
    auto report = RunBench(o, progress);
    ASSERT_TRUE(report.ok()) << report.status().ToString();
    EXPECT_EQ(report->logged_in, 4);
    EXPECT_GT(report->requests, 0);
    EXPECT_EQ(report->errors, 0);
    EXPECT_EQ(report->refused_replies, 0);
    // Each counted request adds one latency sample, so the two counts match.
    EXPECT_EQ(report->request_latency.count, report->requests);
    EXPECT_EQ(ExitCode(*report), 0);
    // Indices 0 to 3, padded to five digits, show each session logged in under its own name.
    EXPECT_EQ(server.names(), (std::set<std::string>{"bench-00000", "bench-00001", "bench-00002", "bench-00003"}));
    const std::string json = JsonLine(o, *report);
    // JsonLine must stay a single line.
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_NE(json.find("\"mode\":\"privilege\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"logged_in\":4"), std::string::npos) << json;
  }
}

// The second half binds a port, lets that server go, then runs against the now-closed port, so
// every connect fails and ExitCode gives 3.
TEST(BenchRunTest, LoginStormCountsLoginsAndUnreachableServers) {
  {
    BenchServer server;
    std::ostringstream progress;
    auto report = RunBench(Small(BenchMode::kLoginStorm, server.port()), progress);
    ASSERT_TRUE(report.ok()) << report.status().ToString();
    EXPECT_EQ(report->logged_in, 4);
    EXPECT_EQ(report->login_latency.count, 4);
    // login_codes is keyed by the reply's application field; at() throws if kLoginOk never
    // arrived.
    EXPECT_EQ(report->login_codes.at(protocol::kLoginOk), 4);
    EXPECT_EQ(ExitCode(*report), 0);
  }
  uint16_t closed_port = 0;
  {
    BenchServer gone;
    closed_port = gone.port();
  }
  std::ostringstream progress;
  auto report = RunBench(Small(BenchMode::kLoginStorm, closed_port), progress);
  ASSERT_TRUE(report.ok()) << report.status().ToString();
  EXPECT_EQ(report->unreachable, 4);
  EXPECT_EQ(ExitCode(*report), 3);
}

}  // namespace
}  // namespace kex::tools::bench
