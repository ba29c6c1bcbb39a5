/*
 * Exercises the gatekeep Client end to end against a FakeServer: each test gives the server a
 * callback that maps every received frame to a Reply of frames (optionally followed by a close),
 * connects a Client, logs in, then checks both the bytes the server received and what the client
 * returned. ClientTest::Start sends login frames to a canned login answer and every other frame to
 * a per-test handler, so Start (or an assignment to server_) must come before Options, which reads
 * the server's port. KeyedServer plays a server with its own key pair for the secure-mode tests;
 * it keeps the client's key from the login and the requests it opened under a mutex, since the
 * server callback writes them and the test reads them. Later groups cover unasked frames arriving
 * before a reply, reassembly of multi-piece streams, the hosts upload, the request layout of every
 * command, and transport failures.
 */
#include "gatekeep/client/client.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "common/kwcrypto/key_blob.h"
#include "common/kwcrypto/kwcrypto.h"
#include "gatekeep/client/testing/fake_server.h"
#include "gatekeep/protocol/chunk_stream.h"
#include "gatekeep/protocol/login_payload.h"
#include "platform/text.h"

namespace kex::gatekeep::client {
namespace {

// A copy of a value, for checks of fields of packed records (a reference
// to such a field may be misaligned).
template <class T>
T Val(T v) {
  return v;
}

using protocol::PassData;
using testing::Bytes;
using testing::BytesOf;
using testing::FakeServer;
using testing::FrameOf;

using testing::DefaultAnswer;
using testing::LoginAnswer;
// The handles and id the fake login answer hands out; tests compare the client's session fields,
// and the fields of later requests, against them.
constexpr int32_t kLink = testing::kFakeLinkHandle;
constexpr int32_t kConn = testing::kFakeConnHandle;
constexpr int32_t kDvrId = testing::kFakeDvrId;

// A fixed timestamp, so frames built from it can be compared field by field.
platform::SystemTime SomeTime() { return platform::SystemTime{2024, 5, 3, 17, 10, 20, 30, 400}; }

// A keep-alive the server sends without being asked; the client is expected to count it in
// keep_alives_received and go on waiting for the real reply rather than return it.
PassData ServerKeepAlive() {
  PassData frame = protocol::MakePassData(SomeTime());
  frame.command = protocol::kCmdKeepAlive;
  return frame;
}

// An unasked failover-list frame with one backup entry on `port`; the address is written with
// CopyToField at the field's width of 262 bytes.
PassServerInfo ServerInfo(int32_t port) {
  PassServerInfo info{};
  info.command = kPassServerInfoCommand;
  info.version = kPassServerInfoVersion;
  info.port[0] = port;
  platform::text::CopyToField(info.address[0], 262, "backup.example");
  return info;
}

class ClientTest : public ::testing::Test {
 protected:
  // Starts the fake server: logins get `login_code`, everything else goes to
  // `on_request` (default: no answer).
  void Start(std::function<FakeServer::Reply(const PassData&)> on_request = nullptr,
             int32_t login_code = protocol::kLoginOk) {
    // Only a frame of exactly kFrameSize can be a login; a frame of any other size goes straight
    // to on_request.
    server_ = std::make_unique<FakeServer>([this, on_request, login_code](std::span<const uint8_t> frame) {
      if (frame.size() == protocol::kFrameSize) {
        const auto data = FrameOf<PassData>(frame);
        if (data.command == protocol::kCmdLogin) {
          FakeServer::Reply reply = FakeServer::Send({BytesOf(LoginAnswer(data, login_code))});
          // A refused login is followed by a close, so the next request of the refusal test fails
          // on the transport.
          reply.close = login_code != protocol::kLoginOk;
          return reply;
        }
      }
      // With no handler the server answers nothing but logins, which the timeout test relies on.
      return on_request ? on_request(FrameOf<PassData>(frame)) : FakeServer::Reply{};
    });
  }

  // Reads the port of the running server, so server_ must be set first; the 2 s reply timeout
  // keeps a failing test from hanging.
  ConnectOptions Options() const {
    ConnectOptions options;
    options.port = server_->port();
    options.reply_timeout = std::chrono::milliseconds(2000);
    return options;
  }

  // With `secure` set, the client asks for the keyed mode and its key blob travels in the login
  // payload.
  LoginOptions Login(bool secure = false) const {
    LoginOptions login;
    login.auth_id = "Admin";
    login.auth_password = "gate-pass";
    login.name = "dvr-7";
    login.secure = secure;
    return login;
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void; a failure here is still reported.
  Client ConnectAndLogin() {
    auto client = Client::Connect(Options());
    EXPECT_TRUE(client.ok()) << client.status().ToString();
    auto login = client->Login(Login());
    EXPECT_TRUE(login.ok()) << login.status().ToString();
    return std::move(client.value());
  }

  // Tests replace or reset it; NobodyListeningIsIoError destroys it so that its port has no
  // listener.
  std::unique_ptr<FakeServer> server_;
};

// ---- Login.

TEST_F(ClientTest, PlainLoginSendsTheItemsAtTheStrideAndReadsTheReply) {
  Start();
  auto client = Client::Connect(Options());
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  LoginOptions options = Login();
  options.kind = ClientKind::kControlCenter;
  options.version = 7031;
  // A stride of 40 spaces the items of the login payload 40 bytes apart; the request's length is
  // checked to be 40 below.
  options.stride = 40;
  auto login = client->Login(options);
  ASSERT_TRUE(login.ok()) << login.status().ToString();

  const auto request = FrameOf<PassData>(server_->received().at(0));
  EXPECT_EQ(Val(request.command), protocol::kCmdLogin);
  EXPECT_EQ(Val(request.length), 40);
  EXPECT_EQ(Val(request.version), 7031);
  EXPECT_EQ(Val(request.clientNo), 3);
  EXPECT_EQ(platform::text::FieldView(request.name), "dvr-7");
  // A key-blob size of 0 parses only the id and password items.
  auto items = protocol::ParseLoginPayload(request, 0);
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(items->auth_id, "Admin");
  EXPECT_EQ(items->auth_password, "gate-pass");
  EXPECT_EQ(request.payload[80], 0) << "no key blob in plain mode";

  EXPECT_TRUE(login->ok());
  EXPECT_EQ(login->result, protocol::kLoginPlain);
  EXPECT_FALSE(login->keyed);
  EXPECT_EQ(login->dvr_id, kDvrId);
  EXPECT_EQ(login->server_version, protocol::kServerVersion);
  EXPECT_EQ(login->keep_alive_ticks, 6);
  EXPECT_EQ(login->link_handle, kLink);
  EXPECT_EQ(login->conn_handle, kConn);
}

TEST_F(ClientTest, RefusedLoginIsAReplyAndTheServerThenCloses) {
  Start(nullptr, protocol::kLoginBadAuthPassword);
  auto client = Client::Connect(Options());
  ASSERT_TRUE(client.ok());
  auto login = client->Login(Login());
  // A refusal is still an ok Result: the refusal sits in the reply's code, not in the Status.
  ASSERT_TRUE(login.ok()) << login.status().ToString();
  EXPECT_FALSE(login->ok());
  EXPECT_EQ(login->code, protocol::kLoginBadAuthPassword);
  EXPECT_EQ(LoginCodeName(login->code), "PASS_LOGIN_BAD_AUTH_PW");

  // The fake closed the connection after the refusal, so the next request fails with kIoError.
  auto next = client->IsIdValid("alice");
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.status().code(), Status::Code::kIoError);
}

TEST_F(ClientTest, LoginPayloadThatDoesNotFitIsRefusedBeforeSending) {
  Start();
  auto client = Client::Connect(Options());
  ASSERT_TRUE(client.ok());
  LoginOptions options = Login(/*secure=*/true);
  options.stride = 120;  // the key would end at 240 + 148 > 375
  // Refused by the client itself: the server receives no frame, not even the login.
  auto login = client->Login(options);
  ASSERT_FALSE(login.ok());
  EXPECT_EQ(login.status().code(), Status::Code::kInvalidArgument);
  EXPECT_TRUE(server_->received().empty());
}

// The bytes of a crypto buffer, released.
Bytes Take(KwCryptBuffer* buffer) {
  // A null buffer from a failed crypto call gives empty bytes, which Answer reads as a payload
  // that did not open.
  if (buffer == nullptr) return {};
  Bytes out(buffer->data, buffer->data + buffer->length);
  KwFreeCryptBuffer(buffer);
  return out;
}

// A server with a key pair of its own, made through the server's KwCrypto
// calls: it hands out its key at login, opens the sealed requests and seals
// its replies to the client's key, as the server's secure mode does.
class KeyedServer {
 public:
  // Exports the public key once into blob_; every keyed login answer hands out this blob.
  KeyedServer() : context_(KwCrypInit(0, 0)), key_(KwCryptGenKey(context_, 0x04000000)) {
    int32_t length = static_cast<int32_t>(blob_.size());
    EXPECT_NE(KwExportPublicKey(key_, &length, blob_.data()), 0);
  }
  // Destroys the key before uninitialising the context it was made in.
  ~KeyedServer() {
    KwCryptDestroyKey(key_);
    KwCrypUninit(context_);
  }

  // Tells frames apart first by size (uploads), then by command (logins); any other request must
  // be sealed to this server's key.
  FakeServer::Reply Answer(std::span<const uint8_t> frame) {
    if (frame.size() == protocol::kUploadFrameSize) {  // the data of an upload is opened alike
      const auto upload = FrameOf<protocol::PassUploadData>(frame);
      const Bytes plain = Take(KwDecrypt(key_, upload.data, upload.length));
      std::lock_guard lock(mu_);
      // An upload with cryptFlag 0 is recorded as empty, so a test can tell a sealed upload from a
      // plain one; the reply's result is 0 whenever the data opened.
      upload_ = upload.cryptFlag != 0 ? plain : Bytes();
      PassData reply = protocol::MakePassData(SomeTime());
      reply.command = protocol::kCmdSendHostsInfo;
      reply.result = plain.empty() ? protocol::kResultFailure : 0;
      return FakeServer::Send({BytesOf(reply)});
    }
    auto data = FrameOf<PassData>(frame);
    if (data.command == protocol::kCmdLogin) {
      // The login carries the client's key blob; it is kept to seal every later reply.
      auto items = protocol::ParseLoginPayload(data, kwcrypto::kKeyBlobSize);
      std::lock_guard lock(mu_);
      client_blob_.assign(items->key_blob.begin(), items->key_blob.end());
      // Answers kLoginKeyed with this server's public key as the whole payload, the length being
      // the blob size.
      PassData reply = LoginAnswer(data, protocol::kLoginOk, protocol::kLoginKeyed);
      std::memset(reply.payload, 0, sizeof reply.payload);
      std::copy(blob_.begin(), blob_.end(), reply.payload);
      reply.length = static_cast<int32_t>(blob_.size());
      return FakeServer::Send({BytesOf(reply)});
    }
    // Open the request as the server's receive path does.
    const Bytes plain = Take(KwDecrypt(key_, data.payload, data.length));
    // A plain request, or one that does not open, goes back as it came with result kResultFailure.
    if (data.cryptFlag == 0 || plain.empty()) {
      PassData refused = data;
      refused.result = protocol::kResultFailure;
      return FakeServer::Send({BytesOf(refused)});
    }
    // Replaces the sealed payload with the opened bytes, so opened() holds each request as if it
    // had been sent plain.
    std::memset(data.payload, 0, sizeof data.payload);
    std::copy(plain.begin(), plain.end(), data.payload);
    data.length = static_cast<int32_t>(plain.size());
    std::lock_guard lock(mu_);
    opened_.push_back(data);
    // Answer: fill in the privilege record and seal it to the client.
    auto record = RecordOf<KL_PRIVILEGE_RECORD_64>(data);
    record.privilege.camera_mask = 0xF0F0;
    PassData reply = DefaultAnswer(data, 0);
    // Sealed with the client's key from the login; client_blob_ is read while mu_, taken above, is
    // still held.
    const Bytes sealed = Take(KwEncryptByKey(context_, client_blob_.data(), static_cast<int32_t>(client_blob_.size()),
                                             reinterpret_cast<const uint8_t*>(&record), sizeof record));
    std::memset(reply.payload, 0, sizeof reply.payload);
    std::copy(sealed.begin(), sealed.end(), reply.payload);
    reply.length = static_cast<int32_t>(sealed.size());
    reply.cryptFlag = 99;
    return FakeServer::Send({BytesOf(reply)});
  }

  std::size_t client_blob_size() const {
    std::lock_guard lock(mu_);
    return client_blob_.size();
  }
  // The requests as the server opened them.
  std::vector<PassData> opened() const {
    std::lock_guard lock(mu_);
    return opened_;
  }
  // The data of the last upload, opened; empty when it was not sealed.
  Bytes upload() const {
    std::lock_guard lock(mu_);
    return upload_;
  }

 private:
  // Handles from KwCrypInit and KwCryptGenKey, released in the destructor in reverse order.
  uint32_t context_;
  uint32_t key_;
  // This server's exported public key.
  kwcrypto::KeyBlob blob_{};
  // Guards the fields below, written in the server callback and read by the test through the
  // accessors.
  mutable std::mutex mu_;
  Bytes client_blob_;             // GUARDED_BY(mu_)
  std::vector<PassData> opened_;  // GUARDED_BY(mu_)
  Bytes upload_;                  // GUARDED_BY(mu_)
};

TEST_F(ClientTest, KeyedLoginSealsRequestsToTheServerAndOpensReplies) {
  KeyedServer keyed;
  // The keyed server answers every frame itself, so Start is not used and the options take this
  // server's port.
  FakeServer server([&](std::span<const uint8_t> frame) { return keyed.Answer(frame); });
  ConnectOptions options;
  options.port = server.port();
  auto client = Client::Connect(options);
  ASSERT_TRUE(client.ok());
  auto login = client->Login(Login(/*secure=*/true));
  ASSERT_TRUE(login.ok()) << login.status().ToString();
  EXPECT_EQ(login->result, protocol::kLoginKeyed);
  EXPECT_TRUE(login->keyed);
  ASSERT_EQ(keyed.client_blob_size(), kwcrypto::kKeyBlobSize) << "the client's key sits at 2 x stride";

  // The request has to reach the server sealed: opened() only records requests that opened.
  auto privilege = client->GetPrivilege64(4, "alice", "secret");
  ASSERT_TRUE(privilege.ok()) << privilege.status().ToString();
  const auto opened = keyed.opened();
  ASSERT_EQ(opened.size(), 1u);
  // The opened payload is exactly one record, with nothing around it.
  EXPECT_EQ(Val(opened[0].length), static_cast<int32_t>(sizeof(KL_PRIVILEGE_RECORD_64)));
  const auto sent = RecordOf<KL_PRIVILEGE_RECORD_64>(opened[0]);
  EXPECT_EQ(platform::text::FieldView(sent.id), "alice");
  EXPECT_EQ(platform::text::FieldView(sent.password), "secret");
  EXPECT_EQ(Val(privilege->result), 0);
  // The mask was set by the server only inside the sealed reply, so it comes back only if the
  // client opened that reply.
  EXPECT_EQ(uint64_t{privilege->record.privilege.camera_mask}, 0xF0F0u);
  EXPECT_EQ(platform::text::FieldView(privilege->record.id), "alice");
  EXPECT_EQ(Val(privilege->frame.length), static_cast<int32_t>(sizeof(KL_PRIVILEGE_RECORD_64)));

  const HostsEntry entry = MakeHostsEntry("dvr-7", "", true, 1, 2, 3, 4);
  const auto entry_bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&entry), sizeof entry);
  auto uploaded = client->SendHostsInfo(0, entry_bytes);
  ASSERT_TRUE(uploaded.ok()) << uploaded.status().ToString();
  EXPECT_EQ(*uploaded, 0);
  // The KeyedServer keeps upload data only when cryptFlag is set, so this equality shows the
  // upload went sealed and opened intact.
  EXPECT_EQ(keyed.upload(), Bytes(entry_bytes.begin(), entry_bytes.end()));
}

TEST_F(ClientTest, KeyedSessionTellsAServerRefusalFromAReplyItCannotOpen) {
  // Atomic because the test thread sets it while the server callback reads it.
  std::atomic<bool> garble = false;
  KeyedServer keyed;
  FakeServer server([&](std::span<const uint8_t> frame) {
    auto data = FrameOf<PassData>(frame);
    if (data.command == protocol::kCmdLogin) return keyed.Answer(frame);
    if (!garble) {  // the server could not open the request: it comes back as sent, -7
      data.result = protocol::kResultFailure;
      return FakeServer::Send({BytesOf(data)});
    }
    FakeServer::Reply reply = keyed.Answer(frame);  // a sealed reply, altered on the way
    // Flips one bit inside the sealed payload of the reply, so that the payload no longer opens.
    reply.frames[0][40 + 10] ^= 0x01;
    return reply;
  });
  ConnectOptions options;
  options.port = server.port();
  auto client = Client::Connect(options);
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client->Login(Login(/*secure=*/true)).ok());

  auto refused = client->GetPrivilege64(1, "alice", "secret");
  // An echoed refusal is not sealed; the client returns it as a reply with result kResultFailure
  // instead of failing.
  ASSERT_TRUE(refused.ok()) << refused.status().ToString();
  EXPECT_EQ(refused->result, protocol::kResultFailure);

  garble = true;
  auto broken = client->GetPrivilege64(1, "alice", "secret");
  ASSERT_FALSE(broken.ok());
  // A reply that is sealed but does not open is corruption, not a refusal.
  EXPECT_EQ(broken.status().code(), Status::Code::kCorruption);
}

TEST_F(ClientTest, SecureClientOfAPlainServerSendsPlainPayloads) {
  Start([](const PassData& request) { return FakeServer::Send({BytesOf(DefaultAnswer(request, 0))}); });
  auto client = Client::Connect(Options());
  ASSERT_TRUE(client.ok());
  auto login = client->Login(Login(/*secure=*/true));
  ASSERT_TRUE(login.ok());
  // The server answers plain, so the session stays plain even though secure was asked for.
  EXPECT_EQ(login->result, protocol::kLoginPlain);
  EXPECT_FALSE(login->keyed);
  auto items = protocol::ParseLoginPayload(FrameOf<PassData>(server_->received().at(0)), kwcrypto::kKeyBlobSize);
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(items->key_blob.size(), kwcrypto::kKeyBlobSize) << "the key went along all the same";

  ASSERT_TRUE(client->GetPrivilege64(1, "alice", "secret").ok());
  const auto request = FrameOf<PassData>(server_->received().at(1));
  // Without a keyed login, requests go with cryptFlag 0 and the record readable in the payload.
  EXPECT_EQ(Val(request.cryptFlag), 0);
  EXPECT_EQ(platform::text::FieldView(RecordOf<KL_PRIVILEGE_RECORD_64>(request).id), "alice");
}

// ---- Unasked frames.

TEST_F(ClientTest, ReplyAfterUnaskedServerInfoAndKeepAliveIsTheReply) {
  Start([](const PassData& request) {
    PassData reply = DefaultAnswer(request, static_cast<int16_t>(PW_ERROR_NO_USER));
    // A reply of another command (stray), the failover list, the server's
    // keep-alive, then the reply.
    PassData other = DefaultAnswer(request, 0);
    other.command = protocol::kCmdGetHint;
    // The first three frames arrive before the wanted reply; the client must skip each of them and
    // count it by its kind.
    return FakeServer::Send({BytesOf(other), BytesOf(ServerInfo(3700)), BytesOf(ServerKeepAlive()), BytesOf(reply)});
  });
  Client client = ConnectAndLogin();
  auto valid = client.IsIdValid("nobody");
  ASSERT_TRUE(valid.ok()) << valid.status().ToString();
  // The reply's result code is what IsIdValid returns.
  EXPECT_EQ(static_cast<uint16_t>(*valid), PW_ERROR_NO_USER);
  ASSERT_TRUE(client.server_info().has_value());
  EXPECT_EQ(client.server_info()->port[0], 3700);
  EXPECT_EQ(client.server_infos_received(), 1);
  EXPECT_EQ(client.keep_alives_received(), 1);
  // Only the reply of another command counts as stray; the server info and the keep-alive have
  // counters of their own.
  EXPECT_EQ(client.stray_frames(), 1);
}

TEST_F(ClientTest, OwnKeepAliveIsToldFromTheServersByItsSequence) {
  Start([](const PassData& request) {
    // The answer echoes the request, so it matches the client's own keep-alive; the fresh
    // ServerKeepAlive sent before it must be counted, not returned.
    PassData answer = request;
    answer.time = SomeTime();
    return FakeServer::Send({BytesOf(ServerKeepAlive()), BytesOf(answer)});
  });
  Client client = ConnectAndLogin();
  // Two rounds: the counter grows by exactly one each time, so each server keep-alive is counted
  // once.
  for (int i = 1; i <= 2; ++i) {
    auto reply = client.KeepAlive();
    ASSERT_TRUE(reply.ok()) << reply.status().ToString();
    EXPECT_EQ(Val(reply->command), protocol::kCmdKeepAlive);
    EXPECT_EQ(Val(reply->time.year), 2024);
    EXPECT_EQ(client.keep_alives_received(), i);
  }
}

TEST_F(ClientTest, WaitServerInfoReadsTheListSentAfterLogin) {
  // Sets server_ directly: the login answer is followed at once by a keep-alive and the server
  // list, neither of them asked for.
  server_ = std::make_unique<FakeServer>([](std::span<const uint8_t> frame) {
    const auto data = FrameOf<PassData>(frame);
    return FakeServer::Send(
        {BytesOf(LoginAnswer(data, protocol::kLoginOk)), BytesOf(ServerKeepAlive()), BytesOf(ServerInfo(3663))});
  });
  Client client = ConnectAndLogin();
  // The list was sent right after the login reply; WaitServerInfo must find it, skipping the
  // keep-alive on the way.
  auto info = client.WaitServerInfo(std::chrono::seconds(5));
  ASSERT_TRUE(info.ok()) << info.status().ToString();
  EXPECT_EQ(platform::text::FieldView(info->address[0], 262), "backup.example");
  EXPECT_EQ(client.keep_alives_received(), 1);
}

// ---- Streams.

class CamCombinationTest : public ClientTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CamCombinationTest, PiecesAreReassembled) {
  // GetParam() entries with distinct values 1, 8, 15, …, so that lost or reordered entries show.
  std::vector<uint16_t> masks(GetParam());
  for (std::size_t i = 0; i < masks.size(); ++i) masks[i] = static_cast<uint16_t>(i * 7 + 1);
  Start([&](const PassData&) {
    // Two bytes per mask, in the order they are stored in memory.
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(masks.data()), masks.size() * 2);
    FakeServer::Reply reply;
    reply.frames.push_back(BytesOf(ServerKeepAlive()));
    for (const auto& piece :
         protocol::SplitStream1024(protocol::kCmdGetCamCombination, 0, bytes, static_cast<uint16_t>(bytes.size()))) {
      reply.frames.push_back(BytesOf(piece));
    }
    return reply;
  });
  Client client = ConnectAndLogin();
  auto reply = client.GetCamCombination(3);
  ASSERT_TRUE(reply.ok()) << reply.status().ToString();
  // The second received frame is the request (the first is the login); its application field
  // carries the argument 3.
  EXPECT_EQ(FrameOf<PassData>(server_->received().at(1)).application, 3);
  EXPECT_EQ(Val(reply->result), 0);
  EXPECT_FALSE(reply->refused);
  EXPECT_EQ(Val(reply->masks), masks);
  // Only the login and one request: the client reads all the pieces without asking again.
  EXPECT_EQ(server_->received().size(), 2u);
  EXPECT_EQ(client.keep_alives_received(), 1);
}

// 500 two-byte entries fill one piece exactly; 501 need a second one; none
// is one empty piece.
INSTANTIATE_TEST_SUITE_P(Entries, CamCombinationTest, ::testing::Values(0, 500, 501));

TEST_F(ClientTest, StreamCommandAnsweredWithTheRequestIsRefused) {
  // For a stream command, the request echoed with result -7 is the server's refusal; it gives
  // refused with no masks rather than an error.
  Start([](const PassData& request) { return FakeServer::Send({BytesOf(DefaultAnswer(request, -7))}); });
  Client client = ConnectAndLogin();
  auto reply = client.GetCamCombination64(1);
  ASSERT_TRUE(reply.ok()) << reply.status().ToString();
  EXPECT_TRUE(reply->refused);
  EXPECT_TRUE(reply->masks.empty());
}

TEST_F(ClientTest, BrokenStreamIsCorruption) {
  Start([](const PassData&) {
    // From the comment on the instantiation, one piece holds 1000 bytes, so 3000 bytes make three
    // pieces, enough to swap the first two.
    const std::vector<uint8_t> bytes(3000, 0xAB);
    auto pieces = protocol::SplitStream1024(protocol::kCmdGetCamCombination64, 0, bytes, 3000);
    std::swap(pieces[0], pieces[1]);  // out of order
    FakeServer::Reply reply;
    for (const auto& p : pieces) reply.frames.push_back(BytesOf(p));
    return reply;
  });
  Client client = ConnectAndLogin();
  auto reply = client.GetCamCombination64(1);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.status().code(), Status::Code::kCorruption);
}

TEST_F(ClientTest, HostsStreamGivesDigestAndEntries) {
  Start([&](const PassData&) {
    Bytes stream(16, 0x5A);  // the new digest
    Bytes package(kHostsPackageHead + 2 * sizeof(HostsEntry), 0);
    // The head of kHostsPackageHead bytes starts with four int32 values, the first being the
    // package size plus one.
    const int32_t head[4] = {static_cast<int32_t>(package.size()) + 1, 33, 1, 2};
    std::memcpy(package.data(), head, sizeof head);
    const HostsEntry entries[2] = {MakeHostsEntry("dvr-1", "10.0.0.1", false, 1, 2, 3, 4),
                                   MakeHostsEntry("dvr-2", "10.0.0.2", true, 5, 6, 7, 8)};
    std::memcpy(package.data() + kHostsPackageHead, entries, sizeof entries);
    stream.insert(stream.end(), package.begin(), package.end());
    FakeServer::Reply reply;
    // The stream is the 16-byte digest followed by the package, cut into pieces with the total
    // length passed along.
    for (const auto& p : protocol::SplitStream2048(protocol::kCmdGetHostsInfo, 0, stream,
                                                   static_cast<int32_t>(stream.size()), SomeTime())) {
      reply.frames.push_back(BytesOf(p));
    }
    return reply;
  });
  Client client = ConnectAndLogin();
  HostsRequest request;
  request.id = "alice";
  request.password = "secret";
  // A known old digest, so that the digest bytes of the query can be checked.
  request.digest.fill(0x11);
  auto reply = client.GetHostsInfo(0, request);
  ASSERT_TRUE(reply.ok()) << reply.status().ToString();
  const auto asked = RecordOf<HostsQuery>(FrameOf<PassData>(server_->received().at(1)));
  EXPECT_EQ(Val(asked.mode), 1);
  EXPECT_EQ(Val(asked.capacity), Val(request.capacity));
  EXPECT_NE(Val(asked.want), 0u);
  EXPECT_EQ(Val(asked.digest[15]), 0x11);
  EXPECT_EQ(platform::text::FieldView(asked.password), "secret");
  EXPECT_EQ(Val(reply->package.digest[0]), 0x5A);
  ASSERT_EQ(reply->package.entries.size(), 2u);
  EXPECT_EQ(platform::text::FieldView(reply->package.entries[1].name), "dvr-2");
  EXPECT_EQ(uint32_t{reply->package.entries[1].mobile_port}, 8u);
  // For two entries this is 2 * sizeof(HostsEntry) + kHostsPackageHead, i.e. package.size(), one
  // less than the first word of the head.
  EXPECT_EQ(reply->size, static_cast<int32_t>(reply->package.entries.size() * sizeof(HostsEntry) + kHostsPackageHead));
}

TEST_F(ClientTest, PrivilegeEx64ReadsItsSinglePiece) {
  Start([](const PassData& request) {
    // A single piece answers the whole request; its record echoes the query with level and count
    // filled in.
    PrivilegeEx64Piece piece{};
    piece.command = protocol::kCmdGetPrivilegeEx64;
    piece.dvr_id = kDvrId;
    piece.record = RecordOf<PrivilegeExQuery>(request);
    piece.record.level = 7;
    piece.record.count = 12;
    // 208 + 40 * 12 = 688 for the 12 sets; the client is expected to return exactly 12.
    piece.length = 208 + 40 * 12;
    // Set i has only bit i, so both the count and the order can be checked.
    for (int i = 0; i < 12; ++i) piece.sets[i].camera_mask = 1ull << i;
    piece.version = request.version;
    return FakeServer::Send({BytesOf(piece)});
  });
  Client client = ConnectAndLogin();
  auto reply = client.GetPrivilegeEx64("alice", "secret");
  ASSERT_TRUE(reply.ok()) << reply.status().ToString();
  EXPECT_EQ(Val(reply->dvr_id), kDvrId);
  EXPECT_EQ(Val(reply->record.level), 7);
  ASSERT_EQ(reply->sets.size(), 12u);
  EXPECT_EQ(uint64_t{reply->sets[11].camera_mask}, 1ull << 11);
  // The piece copied its version from the request, so this shows the request carried
  // kServerVersion from the login answer.
  EXPECT_EQ(Val(reply->version), protocol::kServerVersion);
}

// ---- The hosts upload.

TEST_F(ClientTest, UploadCarriesTheSessionHandlesAndTheEntry) {
  // Uploads are told apart by their frame size, kUploadFrameSize; every other frame here is
  // treated as a login.
  server_ = std::make_unique<FakeServer>([&](std::span<const uint8_t> frame) {
    if (frame.size() == protocol::kUploadFrameSize) {
      PassData reply = protocol::MakePassData(SomeTime());
      reply.command = protocol::kCmdSendHostsInfo;
      reply.result = 0;
      // A keep-alive before the reply, which the client must skip.
      return FakeServer::Send({BytesOf(ServerKeepAlive()), BytesOf(reply)});
    }
    return FakeServer::Send({BytesOf(LoginAnswer(FrameOf<PassData>(frame), protocol::kLoginOk))});
  });
  Client client = ConnectAndLogin();
  const HostsEntry entry = MakeHostsEntry("dvr-7", "", true, 9000, 9001, 9002, 9003);
  auto result =
      client.SendHostsInfo(5, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&entry), sizeof entry));
  ASSERT_TRUE(result.ok()) << result.status().ToString();
  EXPECT_EQ(*result, 0);
  const auto seen = FrameOf<protocol::PassUploadData>(server_->received().at(1));
  EXPECT_EQ(Val(seen.command), protocol::kCmdSendHostsInfo);
  EXPECT_EQ(Val(seen.length), 360);
  EXPECT_EQ(Val(seen.application), 5);
  // The handles, dvr id and version all come from the login answer.
  EXPECT_EQ(Val(seen.linkHandle), kLink);
  EXPECT_EQ(Val(seen.connHandle), kConn);
  EXPECT_EQ(Val(seen.cryptFlag), 0);
  EXPECT_EQ(Val(seen.result), protocol::kResultFailure);
  EXPECT_EQ(Val(seen.version), protocol::kServerVersion);
  EXPECT_EQ(Val(seen.dvrId), kDvrId);
  EXPECT_EQ(Val(seen.flags), 1);
  EXPECT_EQ(platform::text::FieldView(seen.name, sizeof seen.name), "dvr-7");
  EXPECT_EQ(std::memcmp(seen.data, &entry, sizeof entry), 0);
  // At least the byte right after the entry is zero.
  EXPECT_EQ(Val(seen.data[sizeof entry]), 0);
}

TEST_F(ClientTest, UploadLargerThanTheDataAreaIsRefusedBeforeSending) {
  Start();
  Client client = ConnectAndLogin();
  // One byte more than kUploadDataSize.
  const Bytes data(protocol::kUploadDataSize + 1, 1);
  auto result = client.SendHostsInfo(0, data);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.status().code(), Status::Code::kInvalidArgument);
  // Only the login reached the server.
  EXPECT_EQ(server_->received().size(), 1u);
}

// ---- Every command builds its request where the server reads it.

struct RequestCase {
  // One command's call, the command code, application and length its request must carry, and an
  // optional check of the payload.
  const char* name;
  std::function<Status(Client&)> call;
  int32_t command;
  int32_t application;
  int32_t length;
  std::function<void(const PassData&)> check;
};

// Reduces any Result to its Status, so calls with different reply types fit the one std::function
// of RequestCase.
Status Ok(const auto& result) { return result.ok() ? Status::Ok() : result.status(); }

// Reads a text field of up to 33 bytes at `offset` in the payload; the ids and passwords of these
// requests sit at 0 and 33.
std::string IdAt(const PassData& r, std::size_t offset) {
  return std::string(platform::text::FieldView(reinterpret_cast<const char*>(r.payload) + offset, 33));
}

TEST_F(ClientTest, EveryCommandSendsItsCodeArgumentsAndSessionFields) {
  const RequestCase cases[] = {
      {"GetCurUser", [](Client& c) { return Ok(c.GetCurUser(2)); }, 1025, 2, 204, nullptr},
      {"GetPrivilege", [](Client& c) { return Ok(c.GetPrivilege(3, "alice", "pw")); }, 1026, 3, 204,
       [](const PassData& r) {
         EXPECT_EQ(IdAt(r, 0), "alice");
         EXPECT_EQ(IdAt(r, 33), "pw");
       }},
      {"GuestLimits", [](Client& c) { return Ok(c.GuestLimits(4)); }, 1027, 4, 172, nullptr},
      {"GetHint", [](Client& c) { return Ok(c.GetHint("bob")); }, 1028, 0, 99,
       [](const PassData& r) { EXPECT_EQ(IdAt(r, 0), "bob"); }},
      {"GetPwVersion", [](Client& c) { return Ok(c.GetPwVersion()); }, 1029, 0, 8, nullptr},
      {"IsIdValid", [](Client& c) { return Ok(c.IsIdValid("carol")); }, 1030, 0, 33,
       [](const PassData& r) { EXPECT_EQ(IdAt(r, 0), "carol"); }},
      {"MyGroupIs", [](Client& c) { return Ok(c.MyGroupIs("dave")); }, 1031, 0, 33,
       [](const PassData& r) { EXPECT_EQ(IdAt(r, 0), "dave"); }},
      {"GetPrivilegeEx", [](Client& c) { return Ok(c.GetPrivilegeEx("erin", "pw2", 9)); }, 1032, 0, 208,
       [](const PassData& r) {
         EXPECT_EQ(IdAt(r, 33), "pw2");
         EXPECT_EQ(RecordOf<PrivilegeExQuery>(r).count, 9);
       }},
      {"ChangePassword",
       [](Client& c) {
         return Ok(c.ChangePassword(6, {"frank", "old", std::string("new"), std::nullopt}));
       },
       1040, 6, 180,
       [](const PassData& r) {
         const auto rec = RecordOf<ChangePasswordRecord>(r);
         EXPECT_EQ(Val(rec.change_mask), KL_CHANGE_NEW_PASSWORD);
         EXPECT_EQ(platform::text::FieldView(rec.id), "frank");
         EXPECT_EQ(platform::text::FieldView(rec.old_password), "old");
         EXPECT_EQ(platform::text::FieldView(rec.new_password), "new");
       }},
      {"GetCurUser64", [](Client& c) { return Ok(c.GetCurUser64(7)); }, 1044, 7, 236, nullptr},
      {"GuestLimits64", [](Client& c) { return Ok(c.GuestLimits64(8)); }, 1045, 8, 204, nullptr},
      {"GetPrivilege64", [](Client& c) { return Ok(c.GetPrivilege64(9, "gina", "pw3")); }, 1046, 9, 236,
       [](const PassData& r) { EXPECT_EQ(IdAt(r, 33), "pw3"); }},
      {"UncoverAviPassword",
       [](Client& c) {
         AviPasswordRequest request;
         request.time2 = SomeTime();
         request.full_bitmaps = 1;
         return Ok(c.UncoverAviPassword(request));
       },
       1039, 0, kAviPackageMax,
       [](const PassData& r) {
         EXPECT_EQ(Val(r.time2), SomeTime());
         EXPECT_EQ(Val(r.extra), 1);
       }},
  };
  Start([](const PassData& request) {
    // The uncover command is answered with an empty piece of the 2048 stream; every other command
    // gets a plain answer with result 0.
    if (request.command == protocol::kCmdUncoverAviPassword) {
      return FakeServer::Send({BytesOf(protocol::EmptyPiece2048(request.command, 4, 0, SomeTime()))});
    }
    return FakeServer::Send({BytesOf(DefaultAnswer(request, 0))});
  });
  Client client = ConnectAndLogin();
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before the call, so each case checks that exactly one new frame was sent.
    const std::size_t before = server_->received().size();
    const Status status = c.call(client);
    ASSERT_TRUE(status.ok()) << status.ToString();
    const auto sent = server_->received();
    ASSERT_EQ(sent.size(), before + 1);
    const auto r = FrameOf<PassData>(sent.back());
    EXPECT_EQ(Val(r.command), c.command);
    EXPECT_EQ(Val(r.application), c.application);
    EXPECT_EQ(Val(r.length), c.length);
    EXPECT_EQ(Val(r.dvrId), kDvrId);
    // The login was plain, so no request is sealed.
    EXPECT_EQ(Val(r.cryptFlag), 0);
    EXPECT_EQ(platform::text::FieldView(r.name), "dvr-7");
    if (c.check) c.check(r);
  }
}

// ---- Transport failures.

TEST_F(ClientTest, ReplyThatNeverComesTimesOut) {
  Start();  // answers nothing but the login
  ConnectOptions options = Options();
  // 100 ms keeps the test short; the login still succeeds because the fake answers it.
  options.reply_timeout = std::chrono::milliseconds(100);
  auto client = Client::Connect(options);
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client->Login(Login()).ok());
  auto reply = client->GetHint("alice");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.status().code(), Status::Code::kTimedOut);
  // A timeout leaves the connection open, unlike the closed connection of the next test.
  EXPECT_TRUE(client->connected());
}

TEST_F(ClientTest, ConnectionClosedWhileWaitingIsIoError) {
  Start([](const PassData&) {
    FakeServer::Reply reply;
    reply.raw = {0x00, 0x02, 0x00};  // part of a length, then nothing
    reply.close = true;
    return reply;
  });
  Client client = ConnectAndLogin();
  auto reply = client.GetCamCombination(1);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.status().code(), Status::Code::kIoError);
  // A close in the middle of a frame shuts the connection, so connected() turns false.
  EXPECT_FALSE(client.connected());
}

TEST_F(ClientTest, NobodyListeningIsIoError) {
  Start();
  ConnectOptions options = Options();
  server_.reset();  // the port is free again
  auto client = Client::Connect(options);
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.status().code(), Status::Code::kIoError);
}

TEST_F(ClientTest, RawFramesOfAnySizeGoAndComeAsTheyAre) {
  server_ = std::make_unique<FakeServer>(
      [](std::span<const uint8_t> frame) { return FakeServer::Send({Bytes(frame.begin(), frame.end())}); });
  auto client = Client::Connect(Options());
  ASSERT_TRUE(client.ok());
  // An odd size travels unenciphered, with the length the test gives.
  const Bytes odd = {1, 2, 3, 4, 5};
  ASSERT_TRUE(client->SendFrame(odd).ok());
  auto back = client->ReceiveFrame(std::chrono::seconds(5));
  ASSERT_TRUE(back.ok()) << back.status().ToString();
  EXPECT_EQ(*back, odd);

  Bytes wire = {100, 0, 0, 0};  // says 100 bytes, carries 2
  wire.insert(wire.end(), {7, 7});
  ASSERT_TRUE(client->SendRaw(wire).ok());
  // The server waits for the 98 missing bytes and never answers, so the client times out; so far
  // the server has received only the odd frame.
  EXPECT_EQ(client->ReceiveFrame(std::chrono::milliseconds(100)).status().code(), Status::Code::kTimedOut);
  EXPECT_EQ(server_->received().size(), 1u);
}

}  // namespace
}  // namespace kex::gatekeep::client
