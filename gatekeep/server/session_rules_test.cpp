// Who owns a session's state and what a session may ask: logins that end as
// soon as they are made, requests before a login, a refused camera page, and
// a stopped process holding the account store. Real sockets on loopback.
#include <gtest/gtest.h>
#include <keyledger/keyledger.h>

#include <cstring>
#include <mutex>

#include "gatekeep/protocol/login_payload.h"
#include "gatekeep/server/testing/server_fixture.h"
#include "keyledger/api/testing/peer.h"
#include "platform/debug_output.h"

namespace kex::gatekeep::server {
namespace {

using namespace std::chrono_literals;
using client::Client;
using client::ClientKind;
using testing::Eventually;
using testing::kAuthId;
using testing::kAuthPassword;

class SessionRulesTest : public testing::ServerFixture {
 protected:
  // A plain login request of `name` as a DVR.
  static protocol::PassData LoginFrame(const Client& c, const std::string& name) {
    protocol::PassData login = c.NewRequest(protocol::kCmdLogin);
    platform::text::CopyToField(login.name, name);
    EXPECT_TRUE(protocol::BuildLoginPayload(login, kAuthId, kAuthPassword, {}, 33).ok());
    return login;
  }

  static std::span<const uint8_t> Bytes(const auto& frame) {
    return {reinterpret_cast<const uint8_t*>(&frame), sizeof frame};
  }

  // No trace of `name` online: not in the directory's record, the online
  // list or the server's table of logged-in clients, and no session left.
  bool NobodyOnline(const std::string& name) {
    bool console_clear = false;
    OnConsole([&] {
      const std::optional<PASS_CLIENT_INFO> rec = console_->directory().clients().Find(name);
      console_clear = rec && rec->online == 0 && rec->connHandle == 0 && console_->online().size() == 0;
    });
    return console_clear && !network_->IsLoggedIn(name) && network_->logged_in_count() == 0 &&
           network_->online_count() == 0;
  }

  // The hosts package the account library holds, asked in this process.
  static std::vector<uint8_t> HostsPackage() {
    std::vector<uint8_t> buffer(64 * 1024);
    KL_HOST_REQUEST request{};
    request.mode = 1;
    platform::text::CopyToField(request.id, "admin");
    platform::text::CopyToField(request.password, "secret");
    request.size = static_cast<int32_t>(buffer.size());
    request.buffer = buffer.data();
    uint8_t digest[16] = {};
    EXPECT_EQ(PassGetHostsInfo_S(0, &request, digest) & 0xFFFF, 0u);
    buffer.resize(static_cast<std::size_t>(std::max(request.size, 0)));
    return buffer;
  }
};

// A client that closes its connection right after its login, before or
// while the reply comes, leaves nothing online: the same name logs in from
// another address afterwards. In the last half of the rounds the console is
// busy (as with a dialog open) while a client logs in and leaves, so the
// login and the close are both decided before it hears of either.
TEST_F(SessionRulesTest, ClientsThatCloseRightAfterTheirLoginAreNotLeftOnline) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  constexpr int kRounds = 20;
  for (const bool console_busy : {false, true}) {
    for (int round = 0; round < kRounds; ++round) {
      for (const bool read_first_bytes : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "round " << round << (console_busy ? ", console busy" : "")
                                          << (read_first_bytes ? ", reply begun" : ", at once"));
        std::promise<void> release;
        if (console_busy) console_->Post([done = release.get_future().share()] { done.wait(); });
        Client c = Connect();
        ASSERT_TRUE(c.SendFrame(Bytes(LoginFrame(c, "Gate Cam"))).ok());
        if (read_first_bytes) {
          ASSERT_TRUE(c.AwaitBytes(4, 5s).ok());
        }
        c.Close();
        if (console_busy) {
          // Both ends are decided before the console runs again.
          EXPECT_TRUE(Eventually([&] { return network_->online_count() == 0; }));
          release.set_value();
        }
      }
    }
  }
  EXPECT_TRUE(Eventually([&] { return NobodyOnline("gate cam"); }));

  Client elsewhere = Connect("::1");
  auto login = elsewhere.Login(As("Gate Cam"));
  ASSERT_TRUE(login.ok()) << login.status().ToString();
  EXPECT_EQ(login->code, protocol::kLoginOk);
  EXPECT_TRUE(Eventually([&] {
    bool online = false;
    OnConsole([&] { online = console_->directory().clients().Find("gate cam")->online == 1; });
    return online;
  }));
}

// Before its login a session gets the login, the echo and the keep-alive
// answered and nothing else: any other request ends it unanswered, with
// nothing changed, also in secure mode. After the login the same requests
// work.
TEST_F(SessionRulesTest, RequestsBeforeLoginGetNoAnswerAndChangeNothing) {
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "secure mode" : "plain");
    const client::HostsEntry entry =
        client::MakeHostsEntry("Gate Cam", secure ? "10.7.7.8" : "10.7.7.7", false, 1, 2, 3, 4);
    const client::PasswordChange change{"clerk", "Pw1", std::string("Hacked1"), std::nullopt};
    struct Request {
      const char* what;
      std::function<bool(Client&)> answered;  // true when a reply came
    };
    const Request requests[] = {
        {"1031 MyGroupIs", [](Client& c) { return c.MyGroupIs("admin").ok(); }},
        {"1046 GetPrivilege64", [](Client& c) { return c.GetPrivilege64(1, "clerk", "Pw1").ok(); }},
        {"1040 ChangePassword", [&](Client& c) { return c.ChangePassword(1, change).ok(); }},
        {"1043 SendHostsInfo", [&](Client& c) { return c.SendHostsInfo(0, Bytes(entry)).ok(); }},
    };
    ProtectedSettings p;
    p.secure_mode = secure;
    StartServer(p);
    if (!secure) AddDirectoryClient("Gate Cam");  // the directory is kept for the next start
    const std::vector<uint8_t> hosts_before = HostsPackage();
    for (const Request& r : requests) {
      SCOPED_TRACE(r.what);
      Client anon = Connect();
      EXPECT_FALSE(r.answered(anon));
      EXPECT_TRUE(Eventually([&] { return network_->online_count() == 0; }));
    }
    // The echo is still answered before a login.
    Client early = Connect();
    std::vector<uint8_t> payload(8, 0x42);
    ASSERT_TRUE(early.Echo(payload).ok());
    early.Close();

    client::LoginOptions o = As("Gate Cam");
    o.version = 7031;
    o.secure = secure;
    Client cl = Connect();
    ASSERT_TRUE(cl.Login(o)->ok());
    // Nothing changed: the old password holds, no hosts entry arrived.
    auto priv = cl.GetPrivilege64(1, "clerk", "Pw1");
    ASSERT_TRUE(priv.ok());
    EXPECT_EQ(priv->result, 0);
    EXPECT_EQ(HostsPackage(), hosts_before);
    // After the login they work.
    for (const Request& r : requests) EXPECT_TRUE(r.answered(cl)) << r.what;
    EXPECT_EQ(cl.GetPrivilege64(1, "clerk", "Hacked1")->result, 0);
    EXPECT_NE(HostsPackage(), hosts_before);
    // The next round starts from the old password.
    EXPECT_EQ(*cl.ChangePassword(1, {"clerk", "Hacked1", std::string("Pw1"), std::nullopt}), 0);
    cl.Close();
    StopServer();
  }
}

// An upload names a connection in its frame; the server uses the session it
// came on, never the one named.
TEST_F(SessionRulesTest, AnUploadIsTheSessionsOwnWhateverHandlesItNames) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  AddDirectoryClient("Yard Cam");
  Client gate = Connect();
  ASSERT_TRUE(gate.Login(As("Gate Cam"))->ok());
  const client::HostsEntry gate_entry = client::MakeHostsEntry("Gate Cam", "10.1.1.1", false, 1, 2, 3, 4);
  ASSERT_EQ(*gate.SendHostsInfo(0, Bytes(gate_entry)), 0);

  Client yard = Connect();
  ASSERT_TRUE(yard.Login(As("Yard Cam"))->ok());
  client::SessionIdentity named;  // the gate's handles, the yard's other fields
  named.link_handle = gate.login()->link_handle;
  named.conn_handle = gate.login()->conn_handle;
  named.dvr_id = yard.login()->dvr_id;
  named.name = "Yard Cam";
  const client::HostsEntry yard_entry = client::MakeHostsEntry("Yard Cam", "10.2.2.2", false, 5, 6, 7, 8);
  auto upload = client::BuildUploadFrame(named, 0, 1, Bytes(yard_entry), platform::SystemTime{});
  ASSERT_TRUE(upload.ok());
  ASSERT_TRUE(yard.SendFrame(Bytes(*upload)).ok());
  std::optional<protocol::PassData> reply;
  for (int i = 0; i < 5 && !reply; ++i) {  // the failover list may come first
    auto frame = yard.ReceiveFrame(5s);
    ASSERT_TRUE(frame.ok()) << frame.status().ToString();
    if (frame->size() == sizeof(protocol::PassData)) {
      reply.emplace();
      std::memcpy(&*reply, frame->data(), sizeof *reply);
    }
  }
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->command, protocol::kCmdSendHostsInfo);
  EXPECT_EQ(reply->result, 0);
  EXPECT_EQ(reply->connHandle, yard.login()->conn_handle);

  auto hosts = gate.GetHostsInfo(0, {"admin", "secret"});
  ASSERT_TRUE(hosts.ok());
  std::vector<std::string> names;
  for (const client::HostsEntry& e : hosts->package.entries) names.emplace_back(platform::text::FieldView(e.name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Gate Cam", "Yard Cam"}));
}

// A camera page the account library refuses is one empty piece with the
// refusal, in both forms; the session stays.
TEST_F(SessionRulesTest, ARefusedCameraPageIsOneEmptyPiece) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  Client cl = Connect();
  ASSERT_TRUE(cl.Login(As("Gate Cam"))->ok());
  for (const int32_t command : {protocol::kCmdGetCamCombination64, protocol::kCmdGetCamCombination}) {
    SCOPED_TRACE(command);
    protocol::PassData request = cl.NewRequest(command);
    request.application = 0;  // no such page
    auto stream = cl.CallStream(request, false, protocol::kChunkFrameSize);
    ASSERT_TRUE(stream.ok()) << stream.status().ToString();
    EXPECT_NE(stream->result, 0);
    EXPECT_EQ(stream->pieces, 1u);
    EXPECT_TRUE(stream->bytes.empty());
  }
  auto priv = cl.GetPrivilege64(1, "clerk", "Pw1");
  ASSERT_TRUE(priv.ok()) << priv.status().ToString();
  EXPECT_EQ(priv->result, 0);
  EXPECT_EQ(cl.stray_frames(), 0);
}

// A process stopped while it holds the account store costs a request the
// wait limit: the request is answered -7 and the holder named in the log; a
// DVR login is refused as the server's failure, not as a bad ID. Once the
// holder is gone everything works again.
TEST_F(SessionRulesTest, AStoppedHolderOfTheStoreCostsARequestTheWaitLimit) {
  std::mutex mu;
  std::vector<std::string> lines;
  platform::SetDebugOutputSink([&](std::string_view text) {
    std::lock_guard<std::mutex> lock(mu);
    lines.emplace_back(text);
  });
  NetworkOptions net;
  net.library_wait_limit = 200ms;
  StartServer({}, net);
  AddDirectoryClient("Gate Cam");
  AddDirectoryClient("Map", kClientEmapServer);
  Client map = Connect();
  ASSERT_TRUE(map.Login(As("Map", ClientKind::kEmap))->ok());

  keyledger::testing::Peer holder({"hold-store-mutex"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  holder.Stop();
  auto priv = map.GetPrivilege64(1, "clerk", "Pw1");
  ASSERT_TRUE(priv.ok()) << priv.status().ToString();
  EXPECT_EQ(priv->result, protocol::kResultFailure);
  Client dvr = Connect();
  auto refused = dvr.Login(As("Gate Cam"));
  ASSERT_TRUE(refused.ok()) << refused.status().ToString();
  EXPECT_EQ(refused->code, kLoginServerFailure);
  EXPECT_EQ(refused->result, protocol::kResultFailure);
  holder.Continue();
  holder.Kill();
  holder.Wait();

  const std::string pid = std::to_string(holder.pid());
  {
    std::lock_guard<std::mutex> lock(mu);
    const auto names_holder = [&](const char* what) {
      return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(what) != std::string::npos && l.find("process " + pid) != std::string::npos;
      });
    };
    EXPECT_EQ(names_holder("request 1046"), 1);
    EXPECT_EQ(names_holder("login of \"Gate Cam\""), 1);
  }
  platform::SetDebugOutputSink({});
  EXPECT_FALSE(HasEvent({"Gate Cam", 1, "Invaild Login ID"}));
  EXPECT_EQ(map.GetPrivilege64(1, "clerk", "Pw1")->result, 0);
  Client again = Connect();
  EXPECT_TRUE(again.Login(As("Gate Cam"))->ok());
}

}  // namespace
}  // namespace kex::gatekeep::server
