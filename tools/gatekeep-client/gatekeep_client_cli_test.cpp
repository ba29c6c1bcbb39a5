/*
 * Runs RunGatekeepClient end to end against a FakeServer on the loopback address, with string
 * streams standing in for standard input, output and error. The fixture's server handler answers
 * each frame by its kind, and login_code_ and result_ steer those answers between runs. Each test
 * checks the exit status, the printed JSON, and the frames the server received through Sent.
 * ExpectNoSecret then checks that none of the three passwords in play shows up in either output
 * stream.
 */
#include "tools/gatekeep-client/gatekeep_client_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gatekeep/client/client.h"
#include "gatekeep/client/testing/fake_server.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::tools {
namespace {

// A copy of a value, for checks of fields of packed records (a reference
// to such a field may be misaligned).
template <class T>
T Val(T v) {
  // Taking the argument by value copies the packed field out, so EXPECT_EQ binds its reference to
  // an aligned copy.
  return v;
}

namespace protocol = gatekeep::protocol;
namespace client = gatekeep::client;
using client::testing::BytesOf;
using client::testing::FakeServer;
using client::testing::FrameOf;
using protocol::PassData;

// Each text is distinct so that ExpectNoSecret can search for it, together with the failover
// password set in SetUp.
constexpr const char* kAuthPassword = "Auth-Secret-1";
constexpr const char* kAccountPassword = "Acct-Secret-2";

// Returns a followed by b; a is taken by value, so the caller's vector stays as it was.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Outcome {
  // -1 marks a command that never ran; Exec always overwrites it.
  int code = -1;
  std::string out;
  std::string err;
};

class GatekeepClientCliTest : public ::testing::Test {
 protected:
  // A server that logs everyone in with `login_code_`, answers requests with
  // the request itself (account passwords included) and `result_`, and
  // sends the failover list after a login.
  void SetUp() override {
    server_ = std::make_unique<FakeServer>([this](std::span<const uint8_t> frame) {
      // A frame of exactly kUploadFrameSize is taken to be a hosts upload rather than a PassData
      // request. It is answered with kCmdSendHostsInfo and result_ without being decoded.
      if (frame.size() == protocol::kUploadFrameSize) {
        PassData reply = protocol::MakePassData(platform::SystemTime{});
        reply.command = protocol::kCmdSendHostsInfo;
        reply.result = result_;
        return FakeServer::Send({BytesOf(reply)});
      }
      const auto data = FrameOf<PassData>(frame);
      if (data.command == protocol::kCmdLogin) {
        FakeServer::Reply reply = FakeServer::Send({BytesOf(client::testing::LoginAnswer(data, login_code_))});
        // Only a successful login is followed by the failover list, sent as a second frame in the
        // same reply; server-info prints it, and its password lets the tests check that it stays
        // hidden.
        if (login_code_ == protocol::kLoginOk) {
          gatekeep::PassServerInfo info{};
          info.command = gatekeep::kPassServerInfoCommand;
          info.port[0] = 3700;
          platform::text::CopyToField(info.address[0], "backup.example");
          platform::text::CopyToField(info.authorized_id[0], "failover-id");
          platform::text::CopyToField(info.authorized_password[0], "Failover-Secret-3");
          reply.frames.push_back(BytesOf(info));
        }
        // A refused login ends the connection right after its answer.
        reply.close = login_code_ != protocol::kLoginOk;
        return reply;
      }
      // Other requests get DefaultAnswer, and then camera_mask 0xF0F0 is set in the payload's
      // record. The record is copied out, changed and copied back because the payload is raw
      // bytes.
      PassData reply = client::testing::DefaultAnswer(data, result_);
      auto record = client::RecordOf<KL_PRIVILEGE_RECORD_64>(reply);
      record.privilege.camera_mask = 0xF0F0;
      std::memcpy(reply.payload, &record, sizeof record);
      return FakeServer::Send({BytesOf(reply)});
    });
  }

  // Connection options without --auth-password, so each test can give that password on the command
  // line, on standard input or through the environment.
  std::vector<std::string> Connection() const {
    return {"--host", "127.0.0.1", "--port", std::to_string(server_->port()), "--auth-id", "admin", "--name", "dvr-7"};
  }

  // Runs the tool in-process; stdin_text feeds every "-" password, and env plays the part of
  // GATEKEEP_AUTH_PASSWORD.
  Outcome Exec(std::vector<std::string> args, const std::string& stdin_text = "",
               const std::optional<std::string>& env = std::nullopt) {
    std::istringstream in(stdin_text);
    std::ostringstream out, err;
    Outcome run;
    run.code = RunGatekeepClient(args, in, out, err, env);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  // The connection options, the Authorized Password and `command`.
  Outcome ExecCommand(const std::vector<std::string>& command) {
    auto args = Connection();
    args.insert(args.end(), {"--auth-password", kAuthPassword});
    args.insert(args.end(), command.begin(), command.end());
    return Exec(args);
  }

  // The i-th frame the server received, decoded as PassData. Frames pile up across every
  // connection of a test: in one run, index 0 is the login and 1 the request, and a second run's
  // login is index 2.
  PassData Sent(std::size_t i) const { return FrameOf<PassData>(server_->received().at(i)); }

  // Both streams are searched, since an error message could carry a password as easily as the
  // JSON.
  static void ExpectNoSecret(const Outcome& run) {
    for (const char* secret : {kAuthPassword, kAccountPassword, "Failover-Secret-3"}) {
      EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
  }

  // The handler reads these on every frame, so setting them between Exec calls changes the answers
  // on the next connection; they are atomic because the test writes them while the handler reads
  // them.
  std::atomic<int32_t> login_code_ = protocol::kLoginOk;
  std::atomic<int16_t> result_ = 0;
  std::unique_ptr<FakeServer> server_;
};

// connections() staying 0 at the end shows that every usage error is found before any connection
// is made.
TEST_F(GatekeepClientCliTest, BadUsageExitsTwoWithoutTouchingTheServer) {
  const std::string port = std::to_string(server_->port());
  const std::vector<std::string> base = {"--host", "h", "--auth-id", "a", "--auth-password", "p", "--name", "n"};
  auto with = [&](std::vector<std::string> extra) {
    auto args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {with({}), "no command"},
      {with({"frobnicate"}), "unknown command frobnicate"},
      {with({"login", "--colour", "red"}), "unknown option --colour"},
      {with({"login", "--port"}), "--port needs a value"},
      {with({"privilege", "alice", "pw"}), "privilege needs --app"},
      {with({"privilege", "alice", "--app", "1"}), "privilege takes ID PW"},
      {with({"login", "extra"}), "login takes no arguments"},
      {with({"valid", "alice", "--app", "1"}), "valid does not take --app"},
      {with({"login", "--full"}), "login does not take --full"},
      {with({"login", "--type", "camera"}), "--type must be"},
      {with({"login", "--port", "70000"}), "--port must be"},
      {with({"cams", "--app", "1", "--layout", "32"}), "--layout must be 16 or 64"},
      {with({"send-hosts", "/nonexistent/hosts.txt"}), "cannot read /nonexistent/hosts.txt"},
      {{"--host", "h", "--auth-id", "a", "--name", "n", "login"}, "--auth-password is needed"},
      {{"--auth-id", "a", "--auth-password", "p", "--name", "n", "login"}, "--host, --auth-id and --name"},
  };
  // Each message only has to appear somewhere in standard error, and standard output must stay
  // empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome run = Exec(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_EQ(server_->connections(), 0);
}

TEST_F(GatekeepClientCliTest, HelpPrintsEveryCommand) {
  const Outcome run = Exec({"--help"});
  EXPECT_EQ(run.code, kExitOk);
  // Each synopsis must appear in the usage text, including the form with its arguments.
  for (const char* command : {"login", "privilege16 ID PW --app N", "send-hosts FILE", "server-info"}) {
    EXPECT_NE(run.out.find(command), std::string::npos) << command;
  }
}

// The login numbers are those the fake LoginAnswer supplies; camera_mask shows the 0xF0F0 set in
// SetUp written as 16 hex digits.
TEST_F(GatekeepClientCliTest, PrivilegePrintsLoginAndRecordButNoPassword) {
  const Outcome run = ExecCommand({"privilege", "alice", kAccountPassword, "--app", "4"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  for (const char* field :
       {"\"command\":\"privilege\"", "\"login_code\":1536", "\"login_code_name\":\"PASS_LOGIN_OK\"",
        "\"login_result\":770", "\"dvr_id\":42", "\"keep_alive_ticks\":6", "\"result\":0",
        "\"result_name\":\"PW_ERROR_OK\"", "\"id\":\"alice\"", "\"camera_mask\":\"0x000000000000f0f0\""}) {
    EXPECT_NE(run.out.find(field), std::string::npos) << field << " in " << run.out;
  }
  // Exactly one newline: the login answer and the record together form a single JSON line.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one JSON line";
  // Sent(0) is the login, so Sent(1) is the request; --app 4 becomes its application field.
  EXPECT_EQ(Sent(1).command, protocol::kCmdGetPrivilege64);
  EXPECT_EQ(Sent(1).application, 4);
  ExpectNoSecret(run);
}

TEST_F(GatekeepClientCliTest, RefusalsExitOne) {
  result_ = static_cast<int16_t>(PW_ERROR_PASSWORD);
  Outcome run = ExecCommand({"privilege16", "alice", kAccountPassword, "--app", "1"});
  EXPECT_EQ(run.code, kExitRefused);
  EXPECT_NE(run.out.find("\"result_name\":\"PW_ERROR_PASSWORD\""), std::string::npos) << run.out;
  ExpectNoSecret(run);

  result_ = 0;  // a level of 0: no such account
  run = ExecCommand({"group", "nobody"});
  EXPECT_EQ(run.code, kExitRefused);
  EXPECT_NE(run.out.find("\"level\":0"), std::string::npos) << run.out;

  // A refused login closes the connection, so the output has login_code_name but no result key.
  login_code_ = protocol::kLoginBadAuthId;
  run = ExecCommand({"valid", "alice"});
  EXPECT_EQ(run.code, kExitRefused);
  EXPECT_NE(run.out.find("\"login_code_name\":\"PASS_LOGIN_BAD_AUTH_ID\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\"result\""), std::string::npos) << "no request after a refused login";
}

// Destroying the server stops it listening on the port, so the connection fails; the tool must
// exit 3 and still print a JSON error object on standard output.
TEST_F(GatekeepClientCliTest, UnreachableServerExitsThree) {
  const uint16_t port = server_->port();
  server_.reset();
  const Outcome run = Exec({"--host", "127.0.0.1", "--port", std::to_string(port), "--auth-id", "a", "--auth-password",
                            kAuthPassword, "--name", "n", "login"});
  EXPECT_EQ(run.code, kExitUnreachable);
  EXPECT_NE(run.out.find("\"error\":"), std::string::npos) << run.out;
  ExpectNoSecret(run);
}

TEST_F(GatekeepClientCliTest, PasswordsComeFromStandardInputOrTheEnvironment) {
  auto args = Connection();
  args.insert(args.end(), {"--auth-password", "-", "privilege", "alice", "-", "--app", "1"});
  // The Authorized Password is resolved first, so the first standard input line goes to
  // --auth-password and the second to the account password.
  Outcome run = Exec(args, std::string(kAuthPassword) + "\n" + kAccountPassword + "\n");
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(std::string(platform::text::FieldView(reinterpret_cast<const char*>(Sent(0).payload) + 33, 33)),
            kAuthPassword);
  // The account password read from standard input reached the server inside the request's record.
  const auto record = client::RecordOf<KL_PRIVILEGE_RECORD_64>(Sent(1));
  EXPECT_EQ(platform::text::FieldView(record.password), kAccountPassword);
  ExpectNoSecret(run);

  // No --auth-password at all, so the env argument supplies it; this run's login is Sent(2).
  run = Exec(Plus(Connection(), {"login"}), "", std::string(kAuthPassword));
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(std::string(platform::text::FieldView(reinterpret_cast<const char*>(Sent(2).payload) + 33, 33)),
            kAuthPassword);
  ExpectNoSecret(run);

  // "-" with empty standard input yields no password line, which is a usage error.
  run = Exec(Plus(Connection(), {"--auth-password", "-", "login"}), "");
  EXPECT_EQ(run.code, kExitUsage);
}

// The file is key=value lines with # comments. The tool packs its entry into one PassUploadData
// frame, which the test copies into a HostsEntry to check field by field.
TEST_F(GatekeepClientCliTest, SendHostsUploadsTheEntryOfTheFile) {
  const kex::testing::TempRoot folder;
  const auto path = folder.path() / "hosts.txt";
  std::ofstream(path) << "# this DVR\nname=dvr-7\naddress=192.0.2.7\nauto-address=1\ncommand-port=9000\n"
                         "mobile-port=9100\n";
  const Outcome run = ExecCommand({"send-hosts", path.string(), "--app", "2"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  const auto upload = FrameOf<protocol::PassUploadData>(server_->received().at(1));
  EXPECT_EQ(Val(upload.application), 2);
  EXPECT_EQ(Val(upload.length), 360);
  client::HostsEntry entry;
  std::memcpy(&entry, upload.data, sizeof entry);
  EXPECT_EQ(platform::text::FieldView(entry.address), "192.0.2.7");
  EXPECT_EQ(Val(entry.auto_address), 1);
  EXPECT_EQ(Val(entry.command_port), 9000);
  // uint32_t{} copies the packed field before comparing it.
  EXPECT_EQ(uint32_t{entry.mobile_port}, 9100u);

  // An out-of-range port in the file is a usage error that names the key.
  std::ofstream(path) << "name=dvr-7\ncommand-port=99999\n";
  const Outcome bad = ExecCommand({"send-hosts", path.string()});
  EXPECT_EQ(bad.code, kExitUsage);
  EXPECT_NE(bad.err.find("command-port must be"), std::string::npos) << bad.err;
}

// The failover entry sent after login is printed with password_set in place of its password.
TEST_F(GatekeepClientCliTest, ServerInfoTellsWhetherAFailoverPasswordIsSetWithoutShowingIt) {
  const Outcome run = ExecCommand({"server-info"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_NE(run.out.find("{\"port\":3700,\"address\":\"backup.example\",\"authorized_id\":\"failover-id\","
                         "\"password_set\":true}"),
            std::string::npos)
      << run.out;
  ExpectNoSecret(run);
}

}  // namespace
}  // namespace kex::tools
