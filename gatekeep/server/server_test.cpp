// The server on loopback, end to end: the console controller, the network
// server and the real account library, driven by the client library.
#include <gtest/gtest.h>
#include <keyledger/keyledger.h>

#include <cstring>

#include "gatekeep/server/testing/server_fixture.h"

namespace kex::gatekeep::server {
namespace {

using namespace std::chrono_literals;
using client::Client;
using client::ClientKind;
using client::LoginOptions;
using console::testing::EventRow;
using testing::Eventually;
using testing::kAuthId;
using ServerTest = testing::ServerFixture;

// Each case starts from a valid DVR login of "Gate Cam" and changes one field. Every reply must
// carry the case's code, while the plain result, the server version and 6 keep-alive ticks stay
// the same. Where a row is given, the console must log it with exactly that text.
TEST_F(ServerTest, LoginResultsAndTheirEvents) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  AddDirectoryClient("Map", kClientEmapServer);
  struct Case {
    const char* what;
    std::function<void(LoginOptions&)> edit;
    int32_t code;
    std::optional<EventRow> event;
  };
  // "Map" exists in the directory as an emap server, so logging in under it as a control center is
  // refused as a bad ID. Like the empty name, that refusal logs no event. The differently cased ID
  // and password are expected to log in.
  const Case cases[] = {
      {"wrong ID", [](LoginOptions& o) { o.auth_id = "Other"; }, protocol::kLoginBadAuthId,
       EventRow{"Gate Cam", 1, "Invaild Authorized ID"}},
      {"wrong password", [](LoginOptions& o) { o.auth_password = "nope"; }, protocol::kLoginBadAuthPassword,
       EventRow{"Gate Cam", 1, "Invaild Authorized Password"}},
      {"unknown DVR", [](LoginOptions& o) { o.name = "Stranger"; }, protocol::kLoginBadId,
       EventRow{"Stranger", 1, "Invaild Login ID"}},
      {"empty name", [](LoginOptions& o) { o.name = ""; }, protocol::kLoginBadId, std::nullopt},
      {"another type", [](LoginOptions& o) { o.name = "Map", o.kind = ClientKind::kControlCenter; },
       protocol::kLoginBadId, std::nullopt},
      {"letters in other case", [](LoginOptions& o) { o.auth_id = "GATE", o.auth_password = "gatepw"; },
       protocol::kLoginOk, EventRow{"Gate Cam", 1, "Login (IP:127.0.0.1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh connection because a refused login's connection does not survive its
    // answer.
    Client cl = Connect();
    LoginOptions o = As("Gate Cam");
    c.edit(o);
    auto reply = cl.Login(o);
    ASSERT_TRUE(reply.ok()) << reply.status().ToString();
    EXPECT_EQ(reply->code, c.code);
    EXPECT_EQ(reply->result, protocol::kLoginPlain);
    EXPECT_EQ(reply->server_version, protocol::kServerVersion);
    EXPECT_EQ(reply->keep_alive_ticks, 6);
    if (c.event) {
      // The console writes events on its own thread, so the check polls instead of expecting the
      // row at once.
      EXPECT_TRUE(Eventually([&] { return HasEvent(*c.event); }));
    }
    if (c.code != protocol::kLoginOk) {
      // A refused login's connection is closed after the answer.
      EXPECT_FALSE(cl.ReceiveFrame(2s).ok());
    }
  }
}

// A login whose password would lie outside the payload is refused.
TEST_F(ServerTest, LoginStrideOutsideThePayloadIsRefused) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  Client cl = Connect();
  protocol::PassData login = cl.NewRequest(protocol::kCmdLogin);
  // Only the auth ID is copied into the first 33 payload bytes; no password is written after it.
  platform::text::CopyToField(reinterpret_cast<char*>(login.payload), 33, kAuthId);
  platform::text::CopyToField(login.name, "Gate Cam");
  // The length is set by hand instead of by the payload builder, so the password position the
  // server derives from it falls outside the payload.
  login.length = 350;
  auto reply = cl.Call(login, false);
  ASSERT_TRUE(reply.ok()) << reply.status().ToString();
  // This is a raw reply frame, so the refusal is read from its application field rather than from
  // a parsed login reply.
  EXPECT_EQ(reply->application, protocol::kLoginBadAuthPassword);
}

// Walks the requests the client library offers, on a logged-in DVR session, and checks that each
// one is answered with the expected result.
TEST_F(ServerTest, EveryCommandIsAnswered) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  AddDirectoryClient("Yard Cam", kClientDvr, [](PASS_CLIENT_INFO& rec) {
    rec.manualSetting = 1;
    platform::text::CopyToField(rec.manualIP, "203.0.113.9");
    rec.commandPort = 4001;
    rec.dataPort = 4002;
    rec.logPort = 4003;
    rec.mobileStreamPort = 4004;
  });
  Client cl = Connect();
  auto login = cl.Login(As("Gate Cam"));
  ASSERT_TRUE(login.ok() && login->ok());
  EXPECT_GE(login->dvr_id, 0);

  // The fixture's "clerk" account must come back with camera mask 0x100.
  auto priv64 = cl.GetPrivilege64(1, "clerk", "Pw1");
  ASSERT_TRUE(priv64.ok());
  EXPECT_EQ(priv64->result, 0);
  EXPECT_EQ(keyledger::testing::Value(priv64->record.privilege.camera_mask), 0x100u);
  auto bad = cl.GetPrivilege64(1, "clerk", "wrong");
  ASSERT_TRUE(bad.ok());
  // The result is compared through uint16_t because it is matched against the 16-bit
  // PW_ERROR_PASSWORD code.
  EXPECT_EQ(static_cast<uint16_t>(bad->result), PW_ERROR_PASSWORD);
  auto priv16 = cl.GetPrivilege(1, "clerk", "Pw1");
  ASSERT_TRUE(priv16.ok());
  EXPECT_EQ(priv16->result, 0);
  // A known ID answers 0; an unknown one answers PW_ERROR_DISABLED in the low 16 bits.
  EXPECT_EQ(*cl.IsIdValid("clerk"), 0);
  EXPECT_EQ(static_cast<uint16_t>(*cl.IsIdValid("nobody")), PW_ERROR_DISABLED);
  auto hint = cl.GetHint("admin");
  ASSERT_TRUE(hint.ok());
  EXPECT_EQ(hint->result, 0);
  EXPECT_EQ(platform::text::FieldView(hint->record.hint), "my hint");
  EXPECT_EQ(*cl.MyGroupIs("admin"), keyledger::kLevelSupervisor);
  // These three calls only have to be answered.
  ASSERT_TRUE(cl.GetPwVersion().ok());
  ASSERT_TRUE(cl.GuestLimits64(1).ok());
  ASSERT_TRUE(cl.GetCurUser64(1).ok());

  // Both forms of the extended privilege reply must carry 12 sets, and the 64 form also reports
  // the server version.
  auto ex = cl.GetPrivilegeEx("clerk", "Pw1");
  ASSERT_TRUE(ex.ok());
  EXPECT_EQ(ex->result, 0);
  EXPECT_EQ(ex->record.sets.size(), 12u);
  auto ex64 = cl.GetPrivilegeEx64("clerk", "Pw1");
  ASSERT_TRUE(ex64.ok());
  EXPECT_EQ(ex64->result, 0);
  EXPECT_EQ(ex64->sets.size(), 12u);
  EXPECT_EQ(ex64->version, protocol::kServerVersion);

  auto cams = cl.GetCamCombination64(1);
  ASSERT_TRUE(cams.ok());
  EXPECT_FALSE(cams->masks.empty());
  auto cams16 = cl.GetCamCombination(1);
  ASSERT_TRUE(cams16.ok());
  // The 16-bit camera request must return as many masks as the 64-bit one.
  EXPECT_EQ(cams16->masks.size(), cams->masks.size());

  client::PasswordChange change{"clerk", "Pw1", std::string("Pw2"), std::nullopt};
  // From here on the clerk's password is "Pw2", which the following GetPrivilege64 proves.
  EXPECT_EQ(*cl.ChangePassword(1, change), 0);
  EXPECT_EQ(cl.GetPrivilege64(1, "clerk", "Pw2")->result, 0);

  // Hosts: each DVR uploads its entry; a client entered by hand is reached
  // at the address and ports of the directory.
  const client::HostsEntry mine = client::MakeHostsEntry("Gate Cam", "", true, 1, 2, 3, 4);
  EXPECT_EQ(*cl.SendHostsInfo(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&mine), sizeof mine)), 0);
  Client yard = Connect();
  ASSERT_TRUE(yard.Login(As("Yard Cam"))->ok());
  const client::HostsEntry theirs = client::MakeHostsEntry("Yard Cam", "10.1.1.1", false, 1, 2, 3, 4);
  EXPECT_EQ(*yard.SendHostsInfo(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&theirs), sizeof theirs)),
            0);
  client::HostsRequest hosts_request{"admin", "secret"};
  auto hosts = cl.GetHostsInfo(0, hosts_request);
  ASSERT_TRUE(hosts.ok());
  EXPECT_EQ(hosts->result, 0);
  // There must be exactly two entries, one for each DVR that uploaded.
  ASSERT_EQ(hosts->package.entries.size(), 2u);
  for (const client::HostsEntry& e : hosts->package.entries) {
    if (platform::text::FieldView(e.name) == "Gate Cam") {
      EXPECT_EQ(platform::text::FieldView(e.address), "127.0.0.1");  // as the server saw it
    } else {
      EXPECT_EQ(platform::text::FieldView(e.address), "203.0.113.9");
      EXPECT_EQ(keyledger::testing::Value(e.command_port), 4001);
      EXPECT_EQ(keyledger::testing::Value(e.mobile_port), 4004u);
    }
  }
  // With a third field of 0 the request is answered with success but no entries.
  client::HostsRequest size_only{"admin", "secret", 0};
  auto sized = cl.GetHostsInfo(0, size_only);
  ASSERT_TRUE(sized.ok());
  EXPECT_TRUE(sized->package.entries.empty());

  // An empty argument only has to produce an answer.
  auto avi = cl.UncoverAviPassword({});
  ASSERT_TRUE(avi.ok());

  // Codes without a call come back as they were sent, with the server's time.
  protocol::PassData unknown = cl.NewRequest(1049);
  // A nonzero result makes the echo distinguishable from a zeroed reply.
  unknown.result = 1234;
  auto echoed = cl.Call(unknown, false);
  ASSERT_TRUE(echoed.ok());
  EXPECT_EQ(echoed->command, 1049);
  EXPECT_EQ(echoed->result, 1234);
  ASSERT_TRUE(cl.KeepAlive().ok());
  // A frame without the request bit gets no answer.
  protocol::PassData traffic = cl.NewRequest(0x11);
  ASSERT_TRUE(cl.SendFrame(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&traffic), sizeof traffic)).ok());
  // The echo proves the connection still works, and zero stray frames proves nothing came back for
  // the 0x11 frame.
  EXPECT_EQ(cl.Call(cl.NewRequest(protocol::kCmdEcho), false)->command, protocol::kCmdEcho);
  EXPECT_EQ(cl.stray_frames(), 0);
}

// In secure mode a secure login from version 6999 is refused as too old. Version 7000 gets a keyed
// answer whose payload is one key blob, and its later replies are sealed.
TEST_F(ServerTest, SecureModeKeysSessionsAndSealsShortReplies) {
  ProtectedSettings p;
  p.secure_mode = true;
  StartServer(p);
  AddDirectoryClient("Gate Cam");
  {
    Client old = Connect();
    LoginOptions o = As("Gate Cam");
    o.version = 6999;
    o.secure = true;
    auto reply = old.Login(o);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->code, protocol::kLoginOldVersion);
  }
  Client cl = Connect();
  LoginOptions o = As("Gate Cam");
  o.version = 7000;
  o.secure = true;
  auto reply = cl.Login(o);
  ASSERT_TRUE(reply.ok() && reply->ok());
  EXPECT_EQ(reply->result, protocol::kLoginKeyed);
  EXPECT_EQ(reply->frame.length, static_cast<int32_t>(protocol::kKeyBlobSize));
  EXPECT_TRUE(reply->keyed);
  // Sealed request, sealed reply (the client opens it).
  auto priv = cl.GetPrivilege64(1, "clerk", "Pw1");
  ASSERT_TRUE(priv.ok());
  EXPECT_EQ(priv->result, 0);
  EXPECT_NE(priv->frame.cryptFlag, 0);
  // An echo of 250 bytes comes back sealed, one of 251 bytes plain.
  for (const std::size_t size : {std::size_t{250}, std::size_t{251}}) {
    std::vector<uint8_t> payload(size, 0x5A);
    auto echoed = cl.Echo(payload);
    ASSERT_TRUE(echoed.ok()) << size;
    // The length matches the payload in both cases, so only cryptFlag shows whether a reply was
    // sealed.
    EXPECT_EQ(echoed->cryptFlag != 0, size == 250) << size;
    EXPECT_EQ(echoed->length, static_cast<int32_t>(size));
  }
  // A keyed login must not also log a bad-ID event.
  EXPECT_FALSE(HasEvent({"Gate Cam", 1, "Invaild Login ID"}));
}

// Without secure mode, a version 7031 client that asks for security still gets a plain login, and
// its requests work unsealed.
TEST_F(ServerTest, WithoutSecureModeNewClientsStayPlain) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  Client cl = Connect();
  LoginOptions o = As("Gate Cam");
  o.version = 7031;
  o.secure = true;
  auto reply = cl.Login(o);
  ASSERT_TRUE(reply.ok() && reply->ok());
  EXPECT_EQ(reply->result, protocol::kLoginPlain);
  EXPECT_FALSE(reply->keyed);
  auto priv = cl.GetPrivilege64(1, "clerk", "Pw1");
  ASSERT_TRUE(priv.ok());
  EXPECT_EQ(priv->result, 0);
}

TEST_F(ServerTest, SessionsEndAndTheConsoleRecordsIt) {
  NetworkOptions net;
  // A 20 ms period lets the silent client below run out of ticks within the test's wait.
  net.keep_alive_period = 20ms;
  StartServer({}, net);
  AddDirectoryClient("Gate Cam");
  AddDirectoryClient("Dock Cam");
  {
    Client cl = Connect();
    ASSERT_TRUE(cl.Login(As("Gate Cam"))->ok());
    // The console hears of the login on its own thread, so the test waits for one online client
    // before closing. Otherwise the offline checks could run before the login was ever recorded.
    ASSERT_TRUE(Eventually([&] {
      bool online = false;
      OnConsole([&] { online = console_->online().size() == 1; });
      return online;
    }));
    cl.Close();
  }
  EXPECT_TRUE(Eventually([&] { return HasEvent({"Gate Cam", 1, "Logout (IP:127.0.0.1)"}); }));
  bool offline = false;
  // After the logout, the record must read offline, the online list must be empty and the tree
  // must show the offline image; lookups are made with the lower-case name.
  OnConsole([&] {
    offline = console_->directory().clients().Find("gate cam")->online == 0 && console_->online().size() == 0 &&
              console_->directory().tree().Image(console_->directory().FindClient("gate cam")) ==
                  std::optional<TreeImage>(kImageClientOffline);
  });
  EXPECT_TRUE(offline);

  // A client that goes silent is dropped after its ticks run out.
  Client silent = Connect();
  // "Dock Cam" logs in and then sends nothing, so only the expiry of its ticks can end the
  // session.
  ASSERT_TRUE(silent.Login(As("Dock Cam"))->ok());
  EXPECT_TRUE(Eventually([&] { return HasEvent({"Dock Cam", 2, "The connection of client (IP:127.0.0.1) is abnormal"}); }));
  std::size_t notices = 0;
  OnConsole([&] { notices = console_->notice_list().size(); });
  EXPECT_EQ(notices, 2u);

  // A keep-alive before any login is answered, then the session closes.
  Client early = Connect();
  auto answer = early.KeepAlive();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->command, protocol::kCmdKeepAlive);
  // An online count of zero shows that the early session and both DVR sessions are gone.
  EXPECT_TRUE(Eventually([&] { return network_->online_count() == 0; }));
}

TEST_F(ServerTest, SameNameSameAddressReplacesOtherAddressIsRefused) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  Client first = Connect();
  ASSERT_TRUE(first.Login(As("Gate Cam"))->ok());
  Client second = Connect();
  ASSERT_TRUE(second.Login(As("Gate Cam"))->ok());
  // The console closes the first session (after what was sent to it).
  bool closed = false;
  // The first client may still read frames queued before the close, so it reads until a read
  // fails, at most ten times.
  for (int i = 0; i < 10 && !closed; ++i) closed = !first.ReceiveFrame(3s).ok();
  EXPECT_TRUE(closed);
  Client v6 = Connect("::1");
  auto refused = v6.Login(As("Gate Cam"));
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->code, protocol::kLoginAddressConflict);
  // The replacing session must still work after the refused attempt.
  EXPECT_TRUE(second.GetPrivilege64(1, "clerk", "Pw1").ok());
}

// With failover on, the server sends the saved list on its own after a login. HandleSendServerInfo
// to all clients pushes the changed list to an existing session.
TEST_F(ServerTest, FailoverListAfterLoginAndWhenItChanges) {
  ProtectedSettings p;
  p.failover = true;
  StartServer(p);
  AddDirectoryClient("Gate Cam");
  FailoverEntries entries;
  entries[0].address = "10.9.9.9";
  entries[0].authorized_id = "spare";
  OnConsole([&] { ASSERT_TRUE(console_->config().SaveFailover(entries).ok()); });
  Client cl = Connect();
  ASSERT_TRUE(cl.Login(As("Gate Cam"))->ok());
  auto info = cl.WaitServerInfo(5s);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(platform::text::FieldView(info->address[0]), "10.9.9.9");
  entries[1].address = "10.9.9.10";
  entries[1].authorized_id = "spare2";
  OnConsole([&] {
    ASSERT_TRUE(console_->config().SaveFailover(entries).ok());
    console_->HandleSendServerInfo(console::ServerInfoTarget::kAllClients, 0);
  });
  auto again = cl.ReceiveFrame(5s);
  ASSERT_TRUE(again.ok());
  // The pushed frame is a raw PassServerInfo rather than a PassData, so its size is checked before
  // it is copied out.
  ASSERT_EQ(again->size(), sizeof(PassServerInfo));
  PassServerInfo changed;
  std::memcpy(&changed, again->data(), sizeof changed);
  EXPECT_EQ(changed.command, kPassServerInfoCommand);
  EXPECT_EQ(platform::text::FieldView(changed.address[1]), "10.9.9.10");
}

TEST_F(ServerTest, DosCheckAndWhiteList) {
  ProtectedSettings p;
  p.dos_check = true;
  p.ip_white_list = true;
  ASSERT_TRUE(WriteWhiteList(temp_.root(), WhiteListPath(temp_.root()), {{*ParseIpv4("127.0.0.1"), 0}}).ok());
  StartServer(p);
  AddDirectoryClient("Gate Cam");
  Client v6 = Connect("::1");  // not on the list
  EXPECT_FALSE(v6.KeepAlive().ok());
  // Each probe is answered and then closed (no login); the counter stays.
  for (int i = 0; i < 4; ++i) {
    Client c = Connect();
    EXPECT_TRUE(c.KeepAlive().ok()) << i;
  }
  Client fifth = Connect();
  ASSERT_TRUE(fifth.Login(As("Gate Cam"))->ok());  // a login forgets the address
  // Four probes plus the login made five connections. The login cleared the count, so five more
  // probes pass and the sixth connection is refused.
  for (int i = 0; i < 5; ++i) {
    Client c = Connect();
    EXPECT_TRUE(c.KeepAlive().ok()) << i;
  }
  Client sixth = Connect();
  EXPECT_FALSE(sixth.KeepAlive().ok());
}

TEST_F(ServerTest, BadFramesAndTheSessionLimit) {
  StartServer();
  AddDirectoryClient("Gate Cam");
  // A 1024-byte frame ends a session that has not logged in ...
  Client anon = Connect();
  // The same 1024-byte frame is sent before and after a login.
  std::vector<uint8_t> odd(1024, 1);
  ASSERT_TRUE(anon.SendFrame(odd).ok());
  EXPECT_FALSE(anon.ReceiveFrame(3s).ok());
  // ... and is ignored from one that has.
  Client cl = Connect();
  ASSERT_TRUE(cl.Login(As("Gate Cam"))->ok());
  ASSERT_TRUE(cl.SendFrame(odd).ok());
  // The request after the odd frame proves the logged-in session survived it.
  EXPECT_TRUE(cl.GetPrivilege64(1, "clerk", "Pw1").ok());

  // The table takes 12,000 sessions; the next connection is refused.
  std::size_t before = network_->online_count();
  // OnNewConnect is called directly with made-up handles and no sockets. Counting from the
  // sessions already online leaves the table exactly full.
  for (uint32_t i = 0; before + i < OnlineTable::kMaxSessions; ++i) {
    ASSERT_NE(network_->OnNewConnect(900000, 900000 + i, "10.0.0.1:1"), nullptr);
  }
  EXPECT_EQ(network_->OnNewConnect(900000, 999999, "10.0.0.1:1"), nullptr);
  Client refused = Connect();
  // A real connection is refused once the table is full.
  EXPECT_FALSE(refused.KeepAlive().ok());
}

}  // namespace
}  // namespace kex::gatekeep::server
