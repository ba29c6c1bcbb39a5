// Client: a blocking client of the authentication server over one
// connection, as a DVR, video server, e-map server or control center uses
// it, and as tests and tools drive the server.
//
//   auto client = Client::Connect({.host = "127.0.0.1", .port = 3663});
//   auto login = client->Login({.auth_id = "admin", .auth_password = pw, .name = "dvr-7"});
//   if (login.ok() && login->ok()) auto privilege = client->GetPrivilege64(1, "alice", "secret");
//
// Every request waits for its own reply. Frames the server sends unasked
// while a reply is awaited (the failover list, command 1041, and the
// server's keep-alive, command 1038) are set aside: the last failover list is
// kept and keep-alives are counted. Any other frame that is not the awaited
// reply is dropped and counted as stray.
//
// In secure mode the client makes its own key pair and sends its public key
// at login. When the server answers PASS_LOGIN_KEYED it keeps the server's
// key; from then on request payloads are sealed to it (cryptFlag 1) and reply
// payloads whose cryptFlag is set are opened with the client's own key.
//
// Failures: a Status for the transport (TimedOut when a reply does not come
// in time, IoError when the connection is closed or breaks) and for replies
// that cannot be read (Corruption). What the server answers, refusals
// included, is a reply: its `result` says what the account library said.
// After a TimedOut the late reply may still arrive and would be taken for the
// reply of the next request of the same command: reconnect instead.
//
// Thread-safety: one thread at a time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cipher/cipher_keys.h"
#include "common/kwcrypto/client_key.h"
#include "gatekeep/client/payload_records.h"
#include "gatekeep/protocol/frames.h"
#include "gatekeep/settings/server_info_frame.h"
#include "keyledger/keyledger.h"
#include "platform/clock.h"
#include "platform/status.h"

namespace kex::gatekeep::client {

class FrameConnection;

// The client's type as the directory records it (clientNo of the login).
enum class ClientKind : int32_t { kDvr = 0, kVideoServer = 1, kEmap = 2, kControlCenter = 3 };

struct ConnectOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 3663;
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds reply_timeout{10000};
  CipherKeys keys;                                            // the frame key
  const platform::Clock* clock = &platform::Clock::System();  // `time` of requests
};

struct LoginOptions {
  std::string auth_id;
  std::string auth_password;
  std::string name;  // as registered in the server's client directory
  ClientKind kind = ClientKind::kDvr;
  uint16_t version = protocol::kServerVersion;
  bool secure = false;  // send a public key and use the server's if it gives one
  int32_t stride = 33;  // offset of the password in the login payload; the key at twice it
};

struct LoginReply {
  int32_t code = 0;    // protocol::LoginResult (the reply's `application`)
  int16_t result = 0;  // protocol::kLoginKeyed or kLoginPlain
  int32_t dvr_id = -1;
  uint16_t server_version = 0;    // 16 bits at offset 456
  uint16_t keep_alive_ticks = 0;  // 16 bits at offset 462: 30-second ticks without traffic
  int32_t link_handle = 0;
  int32_t conn_handle = 0;
  bool keyed = false;  // the server's key was received and is used
  protocol::PassData frame{};

  bool ok() const { return code == protocol::kLoginOk; }
};

// The reply of a request answered in one PASS_DATA: the 16-bit result and
// the record read from the (opened) payload.
template <class Record>
struct RecordReply {
  int16_t result = 0;
  Record record{};
  protocol::PassData frame{};
};

// A reply answered as a stream of PASS_CHUNK_DATA pieces. A request that the
// server could not open is answered with one PASS_DATA instead: `refused`,
// `result` -7 and no bytes.
struct StreamReply {
  int32_t result = 0;        // the pieces' result (16-bit value, zero-extended)
  int32_t second_total = 0;  // 2048-byte pieces: the field at offset 2028 of the last piece
  std::size_t pieces = 0;
  bool refused = false;
  std::vector<uint8_t> bytes;
};

struct PwVersionReply {
  int16_t result = 0;  // nonzero: known
  uint32_t version1 = 0;
  uint32_t version2 = 0;
};

template <class Mask>
struct MasksReply {
  int16_t result = 0;
  std::vector<Mask> masks;
  bool refused = false;
};

struct HostsReply {
  int16_t result = 0;
  int32_t size = 0;  // the package size the account needs or was sent (second total - 16)
  HostsPackage package;
  bool refused = false;
};

struct AviPasswordReply {
  int16_t result = 0;
  int32_t size = 0;  // the package size the server found
  std::vector<uint8_t> package;
  std::optional<AviPackageHead> head;
  bool refused = false;
};

class Client {
 public:
  // Connects; TimedOut or IoError when the server cannot be reached.
  static Result<Client> Connect(const ConnectOptions& options);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  // Command 1035. The reply is returned whatever its code; a refused login is
  // followed by the server closing the connection.
  Result<LoginReply> Login(const LoginOptions& options);
  const std::optional<LoginReply>& login() const { return login_; }

  // ---- One method per command. `app` is the application page number.
  Result<RecordReply<KL_PRIVILEGE_RECORD_16>> GetCurUser(int32_t app);  // 1025
  Result<RecordReply<KL_PRIVILEGE_RECORD_16>> GetPrivilege(int32_t app, std::string_view id,
                                                           std::string_view password);  // 1026
  Result<RecordReply<KL_GUEST_RECORD_16>> GuestLimits(int32_t app);                     // 1027
  Result<RecordReply<KL_HINT_REQUEST>> GetHint(std::string_view id);                    // 1028
  Result<PwVersionReply> GetPwVersion();                                                // 1029
  Result<int16_t> IsIdValid(std::string_view id);                                       // 1030
  Result<int16_t> MyGroupIs(std::string_view id);  // 1031: the level, 0 when unknown
  Result<RecordReply<PrivilegeExShort>> GetPrivilegeEx(std::string_view id, std::string_view password,
                                                       int32_t capacity = 16);  // 1032
  Result<MasksReply<uint16_t>> GetCamCombination(int32_t app);                  // 1033
  // 1036: the payload comes back as sent (the reply's `length` and payload).
  Result<protocol::PassData> Echo(std::span<const uint8_t> payload);
  // 1038: answered at once by the server; the reply is told from the
  // server's own keep-alives by a sequence number in the payload.
  Result<protocol::PassData> KeepAlive();
  Result<AviPasswordReply> UncoverAviPassword(const AviPasswordRequest& request);  // 1039
  Result<int16_t> ChangePassword(int32_t app, const PasswordChange& change);       // 1040
  Result<HostsReply> GetHostsInfo(int32_t app, const HostsRequest& request);       // 1042
  // 1043: `data` (at most 1950 bytes, usually one HostsEntry) in a 2048-byte
  // upload frame carrying the session's handles from the login reply.
  Result<int16_t> SendHostsInfo(int32_t app, std::span<const uint8_t> data, int32_t flags = 1);
  Result<RecordReply<KL_PRIVILEGE_RECORD_64>> GetCurUser64(int32_t app);  // 1044
  Result<RecordReply<KL_GUEST_RECORD_64>> GuestLimits64(int32_t app);     // 1045
  Result<RecordReply<KL_PRIVILEGE_RECORD_64>> GetPrivilege64(int32_t app, std::string_view id,
                                                             std::string_view password);  // 1046
  Result<PrivilegeExLong> GetPrivilegeEx64(std::string_view id, std::string_view password,
                                           int32_t capacity = 16);  // 1047
  Result<MasksReply<uint64_t>> GetCamCombination64(int32_t app);    // 1048

  // Any PASS_DATA request (1034, 1037, 1041 and unknown codes are echoed):
  // the session's fields are filled in, the payload sealed when `seal` and
  // the session is keyed, and the reply with the same command is returned
  // with its payload opened.
  Result<protocol::PassData> Call(protocol::PassData request, bool seal);
  // The same for requests answered by PASS_CHUNK_DATA pieces of `piece_size`
  // (1024 or 2048) bytes.
  Result<StreamReply> CallStream(protocol::PassData request, bool seal, std::size_t piece_size);
  // A fresh request of `command` with the session's fields: time, version,
  // name and dvrId of the login.
  protocol::PassData NewRequest(int32_t command) const;

  // ---- Frames sent unasked.
  // The last failover list received, if any.
  const std::optional<PassServerInfo>& server_info() const { return server_info_; }
  int server_infos_received() const { return server_infos_; }
  int keep_alives_received() const { return keep_alives_; }
  int stray_frames() const { return strays_; }
  // Reads frames for up to `timeout` until a failover list has arrived (or
  // returns the one already kept). TimedOut when none comes.
  Result<PassServerInfo> WaitServerInfo(std::chrono::milliseconds timeout);

  // ---- Raw access, for tests.
  // Writes `wire` to the connection as it is (no length, no cipher).
  Status SendRaw(std::span<const uint8_t> wire);
  // Writes the length of `plain` and `plain` enciphered (as it is when its
  // size is not a multiple of 16 bytes).
  Status SendFrame(std::span<const uint8_t> plain);
  // The next frame of any size, deciphered when its size is a multiple of 16
  // bytes; nothing is set aside.
  Result<std::vector<uint8_t>> ReceiveFrame(std::chrono::milliseconds timeout);
  // Waits until the first `count` bytes of what comes next have arrived
  // (they stay for ReceiveFrame).
  Status AwaitBytes(std::size_t count, std::chrono::milliseconds timeout);

  bool connected() const;
  void Close();

 private:
  struct Cipher;
  Client(ConnectOptions options, std::unique_ptr<FrameConnection> connection, std::unique_ptr<Cipher> cipher);

  Status Send(const protocol::PassData& frame);
  Status SendUpload(const protocol::PassUploadData& frame);
  // The next frame of a size the cipher takes, deciphered.
  Result<std::vector<uint8_t>> ReadDeciphered(std::chrono::steady_clock::time_point deadline);
  // Keeps `frame` when it is a failover list; false when it is not one.
  bool SetAsideServerInfo(std::span<const uint8_t> frame);
  // The next frame that is not a failover list, deciphered.
  Result<std::vector<uint8_t>> NextFrame(std::chrono::steady_clock::time_point deadline);
  Status SealPayload(protocol::PassData& frame);
  Status OpenPayload(protocol::PassData& reply);
  Result<protocol::PassData> AwaitReply(int32_t command, std::chrono::steady_clock::time_point deadline);
  Result<StreamReply> AwaitStream(int32_t command, std::size_t piece_size);
  template <class Record>
  Result<RecordReply<Record>> CallRecord(protocol::PassData request);

  ConnectOptions options_;
  std::unique_ptr<FrameConnection> connection_;
  std::unique_ptr<Cipher> cipher_;
  std::optional<kwcrypto::ClientKey> key_;  // secure mode: the client's key pair
  std::vector<uint8_t> server_blob_;        // keyed session: the server's public key
  std::optional<LoginReply> login_;
  SessionIdentity identity_;
  std::optional<PassServerInfo> server_info_;
  int server_infos_ = 0;
  int keep_alives_ = 0;
  int strays_ = 0;
  uint64_t keep_alive_sequence_ = 0;
};

}  // namespace kex::gatekeep::client
