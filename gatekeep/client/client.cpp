/*
 * Implements the client side of the authentication protocol over one framed connection. Connect
 * builds the frame cipher and opens the connection; each request is built by NewRequest, sealed
 * when the session is keyed, enciphered and written. Replies are read through a chain:
 * ReadDeciphered, then NextFrame (which keeps failover lists aside), then AwaitReply or
 * AwaitStream, which count keep-alives and strays until a frame of the awaited command arrives or
 * the one deadline passes. Login resets and refills the state later calls share: the client key,
 * the server's key blob and the identity copied into every request.
 */
#include "gatekeep/client/client.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gatekeep/client/frame_connection.h"
#include "gatekeep/protocol/chunk_stream.h"
#include "gatekeep/protocol/frame_cipher.h"
#include "gatekeep/protocol/login_payload.h"
#include "platform/text.h"

namespace kex::gatekeep::client {

using protocol::PassData;
using Deadline = std::chrono::steady_clock::time_point;

// Holds the frame cipher behind a pointer the header only forward-declares; the members that
// destroy or move it are therefore defaulted in this file, where the type is complete.
struct Client::Cipher {
  protocol::FrameCipher frame;
};

namespace {

Deadline After(std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; }

// Reads the leading 32-bit word in host byte order, which is where frames carry their command.
// Frames shorter than four bytes yield 0, so they match no command.
int32_t FirstWord(std::span<const uint8_t> frame) {
  int32_t word = 0;
  if (frame.size() >= sizeof word) std::memcpy(&word, frame.data(), sizeof word);
  return word;
}

// Precondition: `frame` holds at least sizeof(PassData) bytes. Callers only pass frames whose size
// they have just compared with protocol::kFrameSize.
PassData AsPassData(std::span<const uint8_t> frame) {
  PassData data;
  std::memcpy(&data, frame.data(), sizeof data);
  return data;
}

}  // namespace

Client::Client(ConnectOptions options, std::unique_ptr<FrameConnection> connection, std::unique_ptr<Cipher> cipher)
    : options_(std::move(options)), connection_(std::move(connection)), cipher_(std::move(cipher)) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

// The cipher is created before the connection is opened, so bad keys fail without any network
// traffic.
Result<Client> Client::Connect(const ConnectOptions& options) {
  auto cipher = protocol::FrameCipher::Create(options.keys);
  if (!cipher.ok()) return cipher.status();
  auto connection = FrameConnection::Connect(options.host, options.port, options.connect_timeout);
  if (!connection.ok()) return connection.status();
  return Client(options, std::move(connection.value()), std::make_unique<Cipher>(Cipher{std::move(cipher.value())}));
}

// False both after Close and for a moved-from client whose connection pointer is null.
bool Client::connected() const { return connection_ && connection_->is_open(); }
void Client::Close() {
  if (connection_) connection_->Close();
}

// ---- Sending and receiving frames.

Status Client::SendRaw(std::span<const uint8_t> wire) {
  // Writes without any framing or cipher; the reply timeout doubles as the write deadline.
  return connection_->WriteAll(wire, After(options_.reply_timeout));
}

// Empty frames and sizes that are not a multiple of the cipher block go out as plaintext. This
// lets tests send frames the server's cipher cannot take.
Status Client::SendFrame(std::span<const uint8_t> plain) {
  std::vector<uint8_t> wire(plain.begin(), plain.end());
  if (!wire.empty() && wire.size() % protocol::FrameCipher::kBlockSize == 0) {
    KEX_RETURN_IF_ERROR(cipher_->frame.Encipher(wire, wire));
  }
  return connection_->WriteFrame(wire, After(options_.reply_timeout));
}

Status Client::Send(const PassData& frame) {
  const auto wire = cipher_->frame.Encipher(frame);
  return connection_->WriteFrame(wire, After(options_.reply_timeout));
}

Status Client::SendUpload(const protocol::PassUploadData& frame) {
  const auto wire = cipher_->frame.Encipher(frame);
  return connection_->WriteFrame(wire, After(options_.reply_timeout));
}

// Unlike ReadDeciphered, odd-sized frames are returned raw instead of skipped. Failover lists are
// not set aside and no counter changes.
Result<std::vector<uint8_t>> Client::ReceiveFrame(std::chrono::milliseconds timeout) {
  auto frame = connection_->ReadFrame(After(timeout));
  if (!frame.ok()) return frame.status();
  std::vector<uint8_t>& bytes = frame.value();
  if (!bytes.empty() && bytes.size() % protocol::FrameCipher::kBlockSize == 0) {
    KEX_RETURN_IF_ERROR(cipher_->frame.Decipher(bytes, bytes));
  }
  return std::move(bytes);
}

Status Client::AwaitBytes(std::size_t count, std::chrono::milliseconds timeout) {
  return connection_->AwaitBytes(count, After(timeout));
}

// The deadline is fixed before the loop, so skipped frames do not extend the total wait. A frame
// of 20 bytes (not a multiple of 16) is counted as stray and reading goes on.
Result<std::vector<uint8_t>> Client::ReadDeciphered(Deadline deadline) {
  for (;;) {
    auto frame = connection_->ReadFrame(deadline);
    if (!frame.ok()) return frame.status();
    std::vector<uint8_t>& bytes = frame.value();
    if (bytes.empty() || bytes.size() % protocol::FrameCipher::kBlockSize != 0) {
      ++strays_;  // not a frame of this protocol
      continue;
    }
    // Deciphers in place; a cipher failure ends the read with that status.
    KEX_RETURN_IF_ERROR(cipher_->frame.Decipher(bytes, bytes));
    return std::move(bytes);
  }
}

// A frame must match both the exact size and the command word. A frame carrying that word at any
// other size is left to the caller, which counts it as stray. Each match replaces the previously
// kept list.
bool Client::SetAsideServerInfo(std::span<const uint8_t> frame) {
  if (frame.size() != sizeof(PassServerInfo) || FirstWord(frame) != kPassServerInfoCommand) return false;
  PassServerInfo info;
  std::memcpy(&info, frame.data(), sizeof info);
  server_info_ = info;
  ++server_infos_;
  return true;
}

// Errors and all other frames are returned as they are; only failover lists are swallowed, looping
// under the same deadline.
Result<std::vector<uint8_t>> Client::NextFrame(Deadline deadline) {
  for (;;) {
    auto frame = ReadDeciphered(deadline);
    if (!frame.ok() || !SetAsideServerInfo(*frame)) return frame;
  }
}

// ---- Secure mode.

Status Client::SealPayload(PassData& frame) {
  // The length is clamped to the payload field before sealing. For example, a length of -5 seals
  // nothing, and a length above kPayloadSize seals the whole field.
  const auto length = static_cast<std::size_t>(std::clamp<int32_t>(frame.length, 0, protocol::kPayloadSize));
  auto sealed = kwcrypto::ClientKey::SealTo(server_blob_, std::span<const uint8_t>(frame.payload, length));
  if (!sealed.ok()) return sealed.status();
  // Sealing adds bytes, so a nearly full payload can outgrow the field. It is rejected here,
  // before the frame has been changed.
  if (sealed->size() > protocol::kPayloadSize) {
    return Status::InvalidArgument("a sealed payload of " + std::to_string(sealed->size()) +
                                   " bytes does not fit a frame");
  }
  // Clears the whole field first, so no plaintext remains after the shorter or longer sealed
  // bytes.
  std::memset(frame.payload, 0, sizeof frame.payload);
  std::memcpy(frame.payload, sealed->data(), sealed->size());
  frame.length = static_cast<int32_t>(sealed->size());
  frame.cryptFlag = 1;
  return Status::Ok();
}

Status Client::OpenPayload(PassData& reply) {
  // Nothing is opened unless this session sent its own key, received the server's key, and the
  // reply marks its payload as sealed. Plain replies pass through unchanged.
  if (!key_ || server_blob_.empty() || reply.cryptFlag == 0) return Status::Ok();
  // The length is bounds-checked before it is used to build the span over the payload.
  if (reply.length <= 0 || reply.length > static_cast<int32_t>(protocol::kPayloadSize)) {
    return Status::Corruption("a sealed reply payload of " + std::to_string(reply.length) + " bytes");
  }
  auto opened = key_->Open(std::span<const uint8_t>(reply.payload, static_cast<std::size_t>(reply.length)));
  // When opening fails on a failure reply, the frame is returned with its payload still sealed.
  if (!opened.ok()) {
    // A request the server could not open comes back as it was sent.
    if (reply.result == protocol::kResultFailure) return Status::Ok();
    return Status::Corruption("the reply payload of command " + std::to_string(reply.command) +
                              " cannot be opened: " + opened.status().message());
  }
  // Replaces the sealed bytes with the opened ones and zeroes the rest of the field.
  std::memset(reply.payload, 0, sizeof reply.payload);
  std::memcpy(reply.payload, opened->data(), opened->size());
  reply.length = static_cast<int32_t>(opened->size());
  return Status::Ok();
}

// ---- Requests and replies.

PassData Client::NewRequest(int32_t command) const {
  // Before Login, identity_ holds its defaults. The time comes from the configured clock, so tests
  // can fix it.
  PassData frame = protocol::MakePassData(platform::LocalNow(*options_.clock));
  frame.command = command;
  frame.version = identity_.version;
  frame.dvrId = identity_.dvr_id;
  frame.linkHandle = identity_.link_handle;
  frame.connHandle = identity_.conn_handle;
  platform::text::CopyToField(frame.name, identity_.name);
  return frame;
}

// Replies are matched by command only, under one deadline for the whole wait. Full-size frames of
// other commands, and frames of any other size, count as strays; server keep-alives are counted
// separately.
Result<PassData> Client::AwaitReply(int32_t command, Deadline deadline) {
  for (;;) {
    auto frame = NextFrame(deadline);
    if (!frame.ok()) return frame.status();
    if (frame->size() == protocol::kFrameSize) {
      PassData data = AsPassData(*frame);
      if (data.command == command) return data;
      if (data.command == protocol::kCmdKeepAlive) {
        ++keep_alives_;
        continue;
      }
    }
    ++strays_;
  }
}

Result<PassData> Client::Call(PassData request, bool seal) {
  // `seal` is ignored until a keyed login has stored the server's key.
  const bool sealed = seal && !server_blob_.empty();
  // The flag is cleared so that a caller-set value never goes out on an unsealed request;
  // SealPayload sets it again.
  request.cryptFlag = 0;
  if (sealed) KEX_RETURN_IF_ERROR(SealPayload(request));
  KEX_RETURN_IF_ERROR(Send(request));
  auto reply = AwaitReply(request.command, After(options_.reply_timeout));
  if (!reply.ok()) return reply.status();
  KEX_RETURN_IF_ERROR(OpenPayload(reply.value()));
  return reply;
}

// A full-size frame with the awaited command means the server answered with the plain request
// instead of pieces. Pieces of `piece_size` whose first word is the command feed the assembler
// until it reports completion. The deadline covers the whole stream, not each piece.
Result<StreamReply> Client::AwaitStream(int32_t command, std::size_t piece_size) {
  const Deadline deadline = After(options_.reply_timeout);
  protocol::ChunkAssembler assembler;
  StreamReply out;
  for (;;) {
    auto frame = NextFrame(deadline);
    if (!frame.ok()) return frame.status();
    const std::vector<uint8_t>& bytes = frame.value();
    if (bytes.size() == protocol::kFrameSize) {
      const PassData data = AsPassData(bytes);
      if (data.command == command) {  // the request itself, refused
        out.refused = true;
        out.result = static_cast<uint16_t>(data.result);
        return out;
      }
      if (data.command == protocol::kCmdKeepAlive) {
        ++keep_alives_;
        continue;
      }
    } else if (bytes.size() == piece_size && FirstWord(bytes) == command) {
      // An assembler error aborts the stream; pieces already added are discarded with it.
      const Status added = assembler.Add(bytes);
      if (!added.ok()) {
        return Status::Corruption("a broken reply stream of command " + std::to_string(command) + ": " +
                                  added.message());
      }
      ++out.pieces;
      if (assembler.complete()) {
        out.result = assembler.result();
        out.second_total = assembler.second_total();
        out.bytes.assign(assembler.bytes().begin(), assembler.bytes().end());
        return out;
      }
      continue;
    }
    ++strays_;
  }
}

Result<StreamReply> Client::CallStream(PassData request, bool seal, std::size_t piece_size) {
  const bool sealed = seal && !server_blob_.empty();
  request.cryptFlag = 0;
  if (sealed) KEX_RETURN_IF_ERROR(SealPayload(request));
  KEX_RETURN_IF_ERROR(Send(request));
  return AwaitStream(request.command, piece_size);
}

// Whether to seal is decided per command by SealsPayload. The record is read from the payload
// after OpenPayload has run in Call.
template <class Record>
Result<RecordReply<Record>> Client::CallRecord(PassData request) {
  auto reply = Call(request, SealsPayload(request.command));
  if (!reply.ok()) return reply.status();
  RecordReply<Record> out;
  out.result = reply->result;
  out.record = RecordOf<Record>(*reply);
  out.frame = *reply;
  return out;
}

// ---- Login.

Result<LoginReply> Client::Login(const LoginOptions& options) {
  // Built directly rather than through NewRequest, because identity_ still holds the previous
  // session's fields.
  PassData request = protocol::MakePassData(platform::LocalNow(*options_.clock));
  request.command = protocol::kCmdLogin;
  request.version = options.version;
  request.clientNo = static_cast<int32_t>(options.kind);
  platform::text::CopyToField(request.name, options.name);

  // Drops any earlier session's key and server key. Otherwise a plain re-login would keep sealing
  // with the old server key.
  key_.reset();
  server_blob_.clear();
  std::span<const uint8_t> blob;
  if (options.secure) {
    auto key = kwcrypto::ClientKey::Create();
    if (!key.ok()) return key.status();
    key_ = std::move(key.value());
    // Stays empty when not secure, so the login payload then carries no key.
    blob = key_->blob();
  }
  KEX_RETURN_IF_ERROR(
      protocol::BuildLoginPayload(request, options.auth_id, options.auth_password, blob, options.stride));
  KEX_RETURN_IF_ERROR(Send(request));
  auto reply = AwaitReply(protocol::kCmdLogin, After(options_.reply_timeout));
  if (!reply.ok()) return reply.status();

  const PassData& frame = reply.value();
  LoginReply out;
  out.code = frame.application;
  out.result = frame.result;
  out.dvr_id = frame.dvrId;
  out.server_version = frame.time2.year;   // offset 456
  out.keep_alive_ticks = frame.time2.day;  // offset 462
  out.link_handle = frame.linkHandle;
  out.conn_handle = frame.connHandle;
  out.frame = frame;
  // Checks at compile time that the keep-alive field read above lies at the offset the protocol
  // names.
  static_assert(offsetof(PassData, time2) + offsetof(platform::SystemTime, day) == protocol::kTime2KeepAliveOffset);

  // The server's key is kept only when this login sent a key, succeeded and was answered keyed.
  // Otherwise server_blob_ stays empty and all later requests go plain.
  if (key_ && out.ok() && out.result == protocol::kLoginKeyed) {
    if (frame.length <= 0 || frame.length > static_cast<int32_t>(protocol::kPayloadSize)) {
      return Status::Corruption("a keyed login reply with a key of " + std::to_string(frame.length) + " bytes");
    }
    server_blob_.assign(frame.payload, frame.payload + frame.length);
    out.keyed = true;
  }
  // Stored even for a refused login, so later requests carry whatever handles and dvrId that reply
  // held.
  identity_ = SessionIdentity{.link_handle = out.link_handle,
                              .conn_handle = out.conn_handle,
                              .dvr_id = out.dvr_id,
                              .version = options.version,
                              .name = options.name};
  login_ = out;
  return out;
}

// ---- One method per command.

Result<RecordReply<KL_PRIVILEGE_RECORD_16>> Client::GetCurUser(int32_t app) {
  PassData request = NewRequest(protocol::kCmdGetCurUser);
  BuildRecordRequest(request, protocol::kCmdGetCurUser, app);
  return CallRecord<KL_PRIVILEGE_RECORD_16>(request);
}

Result<RecordReply<KL_PRIVILEGE_RECORD_64>> Client::GetCurUser64(int32_t app) {
  PassData request = NewRequest(protocol::kCmdGetCurUser64);
  BuildRecordRequest(request, protocol::kCmdGetCurUser64, app);
  return CallRecord<KL_PRIVILEGE_RECORD_64>(request);
}

Result<RecordReply<KL_PRIVILEGE_RECORD_16>> Client::GetPrivilege(int32_t app, std::string_view id,
                                                                 std::string_view password) {
  PassData request = NewRequest(protocol::kCmdGetPrivilege);
  BuildPrivilegeRequest(request, protocol::kCmdGetPrivilege, app, id, password);
  return CallRecord<KL_PRIVILEGE_RECORD_16>(request);
}

Result<RecordReply<KL_PRIVILEGE_RECORD_64>> Client::GetPrivilege64(int32_t app, std::string_view id,
                                                                   std::string_view password) {
  PassData request = NewRequest(protocol::kCmdGetPrivilege64);
  BuildPrivilegeRequest(request, protocol::kCmdGetPrivilege64, app, id, password);
  return CallRecord<KL_PRIVILEGE_RECORD_64>(request);
}

Result<RecordReply<KL_GUEST_RECORD_16>> Client::GuestLimits(int32_t app) {
  PassData request = NewRequest(protocol::kCmdGuestLimits);
  BuildRecordRequest(request, protocol::kCmdGuestLimits, app);
  return CallRecord<KL_GUEST_RECORD_16>(request);
}

Result<RecordReply<KL_GUEST_RECORD_64>> Client::GuestLimits64(int32_t app) {
  PassData request = NewRequest(protocol::kCmdGuestLimits64);
  BuildRecordRequest(request, protocol::kCmdGuestLimits64, app);
  return CallRecord<KL_GUEST_RECORD_64>(request);
}

Result<RecordReply<KL_HINT_REQUEST>> Client::GetHint(std::string_view id) {
  PassData request = NewRequest(protocol::kCmdGetHint);
  BuildHintRequest(request, id);
  return CallRecord<KL_HINT_REQUEST>(request);
}

Result<PwVersionReply> Client::GetPwVersion() {
  PassData request = NewRequest(protocol::kCmdGetPwVersion);
  BuildRecordRequest(request, protocol::kCmdGetPwVersion, 0);
  // Sealed when keyed. The two versions are the payload's first and second 4-byte words, in host
  // byte order.
  auto reply = Call(request, true);
  if (!reply.ok()) return reply.status();
  PwVersionReply out;
  out.result = reply->result;
  std::memcpy(&out.version1, reply->payload, 4);
  std::memcpy(&out.version2, reply->payload + 4, 4);
  return out;
}

Result<int16_t> Client::IsIdValid(std::string_view id) {
  PassData request = NewRequest(protocol::kCmdIsIdValid);
  BuildIdRequest(request, protocol::kCmdIsIdValid, id);
  auto reply = Call(request, true);
  if (!reply.ok()) return reply.status();
  return reply->result;
}

Result<int16_t> Client::MyGroupIs(std::string_view id) {
  PassData request = NewRequest(protocol::kCmdMyGroupIs);
  BuildIdRequest(request, protocol::kCmdMyGroupIs, id);
  auto reply = Call(request, true);
  if (!reply.ok()) return reply.status();
  return reply->result;
}

Result<RecordReply<PrivilegeExShort>> Client::GetPrivilegeEx(std::string_view id, std::string_view password,
                                                             int32_t capacity) {
  PassData request = NewRequest(protocol::kCmdGetPrivilegeEx);
  BuildPrivilegeExRequest(request, protocol::kCmdGetPrivilegeEx, id, password, capacity);
  auto reply = Call(request, true);
  if (!reply.ok()) return reply.status();
  RecordReply<PrivilegeExShort> out;
  out.result = reply->result;
  out.record = ReadPrivilegeExShort(*reply);
  out.frame = *reply;
  return out;
}

// Sealed whenever the session is keyed. The answer is either the plain request frame, meaning
// refused with only `result` set, or one piece of exactly sizeof(PrivilegeEx64Piece) bytes headed
// by the command.
Result<PrivilegeExLong> Client::GetPrivilegeEx64(std::string_view id, std::string_view password, int32_t capacity) {
  PassData request = NewRequest(protocol::kCmdGetPrivilegeEx64);
  BuildPrivilegeExRequest(request, protocol::kCmdGetPrivilegeEx64, id, password, capacity);
  request.cryptFlag = 0;
  if (!server_blob_.empty()) KEX_RETURN_IF_ERROR(SealPayload(request));
  KEX_RETURN_IF_ERROR(Send(request));
  const Deadline deadline = After(options_.reply_timeout);
  for (;;) {
    auto frame = NextFrame(deadline);
    if (!frame.ok()) return frame.status();
    if (frame->size() == protocol::kFrameSize) {
      const PassData data = AsPassData(*frame);
      if (data.command == protocol::kCmdGetPrivilegeEx64) {  // refused as sent
        PrivilegeExLong out;
        out.result = data.result;
        return out;
      }
      if (data.command == protocol::kCmdKeepAlive) {
        ++keep_alives_;
        continue;
      }
    } else if (frame->size() == sizeof(PrivilegeEx64Piece) && FirstWord(*frame) == protocol::kCmdGetPrivilegeEx64) {
      PrivilegeEx64Piece piece;
      std::memcpy(&piece, frame->data(), sizeof piece);
      return ReadPrivilegeExLong(piece);
    }
    ++strays_;
  }
}

Result<MasksReply<uint16_t>> Client::GetCamCombination(int32_t app) {
  PassData request = NewRequest(protocol::kCmdGetCamCombination);
  request.application = app;
  // Mask lists arrive as a stream of chunk-sized pieces rather than one PASS_DATA.
  auto stream = CallStream(request, true, protocol::kChunkFrameSize);
  if (!stream.ok()) return stream.status();
  MasksReply<uint16_t> out;
  out.result = static_cast<int16_t>(stream->result);
  out.refused = stream->refused;
  out.masks = ReadMasks16(stream->bytes);
  return out;
}

Result<MasksReply<uint64_t>> Client::GetCamCombination64(int32_t app) {
  PassData request = NewRequest(protocol::kCmdGetCamCombination64);
  request.application = app;
  auto stream = CallStream(request, true, protocol::kChunkFrameSize);
  if (!stream.ok()) return stream.status();
  MasksReply<uint64_t> out;
  out.result = static_cast<int16_t>(stream->result);
  out.refused = stream->refused;
  out.masks = ReadMasks64(stream->bytes);
  return out;
}

// Never sealed, so the returned payload can be compared byte for byte with what was sent.
Result<PassData> Client::Echo(std::span<const uint8_t> payload) {
  if (payload.size() > protocol::kPayloadSize) {
    return Status::InvalidArgument("an echo carries at most 375 bytes");
  }
  PassData request = NewRequest(protocol::kCmdEcho);
  std::copy(payload.begin(), payload.end(), request.payload);
  request.length = static_cast<int32_t>(payload.size());
  return Call(request, false);
}

Result<PassData> Client::KeepAlive() {
  PassData request = NewRequest(protocol::kCmdKeepAlive);
  // Increases with each call, starting at 1, and travels in the payload's first eight bytes.
  const uint64_t sequence = ++keep_alive_sequence_;
  std::memcpy(request.payload, &sequence, sizeof sequence);
  request.length = sizeof sequence;
  KEX_RETURN_IF_ERROR(Send(request));
  const Deadline deadline = After(options_.reply_timeout);
  // AwaitReply returns every keep-alive frame. For example, if call 3 sends sequence 3, a server
  // keep-alive echoing any other value is counted and the wait continues, under the same deadline,
  // until 3 comes back.
  for (;;) {
    auto reply = AwaitReply(protocol::kCmdKeepAlive, deadline);
    if (!reply.ok()) return reply.status();
    uint64_t echoed = 0;
    std::memcpy(&echoed, reply->payload, sizeof echoed);
    if (echoed == sequence) return reply;
    ++keep_alives_;  // the server's own
  }
}

// The request is sent unsealed and answered with upload-sized pieces. The package head is parsed
// only when bytes arrived, so a refused reply has no head.
Result<AviPasswordReply> Client::UncoverAviPassword(const AviPasswordRequest& request) {
  PassData frame = NewRequest(protocol::kCmdUncoverAviPassword);
  BuildAviPasswordRequest(frame, request);
  auto stream = CallStream(frame, false, protocol::kUploadFrameSize);
  if (!stream.ok()) return stream.status();
  AviPasswordReply out;
  out.result = static_cast<int16_t>(stream->result);
  out.refused = stream->refused;
  out.size = stream->second_total;
  out.package = std::move(stream->bytes);
  if (!out.package.empty()) {
    auto head = ReadAviPackageHead(out.package);
    if (!head.ok()) return head.status();
    out.head = *head;
  }
  return out;
}

Result<int16_t> Client::ChangePassword(int32_t app, const PasswordChange& change) {
  PassData request = NewRequest(protocol::kCmdChangePassword);
  BuildChangePasswordRequest(request, app, change);
  auto reply = Call(request, true);
  if (!reply.ok()) return reply.status();
  return reply->result;
}

Result<HostsReply> Client::GetHostsInfo(int32_t app, const HostsRequest& request) {
  PassData frame = NewRequest(protocol::kCmdGetHostsInfo);
  BuildHostsRequest(frame, app, request);
  auto stream = CallStream(frame, true, protocol::kUploadFrameSize);
  if (!stream.ok()) return stream.status();
  HostsReply out;
  out.result = static_cast<int16_t>(stream->result);
  out.refused = stream->refused;
  // The second total minus 16, floored at zero. For example, 116 gives 100, and 10 gives 0 rather
  // than a negative size.
  out.size = stream->second_total > 16 ? stream->second_total - 16 : 0;
  // A stream that cannot be read as a hosts package fails the whole call, even when it is a
  // refusal.
  auto package = ReadHostsStream(stream->bytes);
  if (!package.ok()) return package.status();
  out.package = std::move(package.value());
  return out;
}

Result<int16_t> Client::SendHostsInfo(int32_t app, std::span<const uint8_t> data, int32_t flags) {
  // The raw data itself is sealed here, not a PassData payload, and the sealed bytes become the
  // upload body.
  std::vector<uint8_t> body(data.begin(), data.end());
  int32_t crypt_flag = 0;
  if (!server_blob_.empty()) {
    auto sealed = kwcrypto::ClientKey::SealTo(server_blob_, data);
    if (!sealed.ok()) return sealed.status();
    body = std::move(sealed.value());
    crypt_flag = 1;
  }
  // The upload frame takes its handles from identity_, so this needs a prior Login.
  auto upload = BuildUploadFrame(identity_, app, flags, body, platform::LocalNow(*options_.clock));
  if (!upload.ok()) return upload.status();
  // Set after building, overriding whatever flag BuildUploadFrame put in the frame.
  upload->cryptFlag = crypt_flag;
  KEX_RETURN_IF_ERROR(SendUpload(*upload));
  // The answer is an ordinary PassData of this command, opened like any other reply.
  auto reply = AwaitReply(protocol::kCmdSendHostsInfo, After(options_.reply_timeout));
  if (!reply.ok()) return reply.status();
  KEX_RETURN_IF_ERROR(OpenPayload(reply.value()));
  return reply->result;
}

// ---- Unasked frames.

Result<PassServerInfo> Client::WaitServerInfo(std::chrono::milliseconds timeout) {
  // An already kept list is returned at once, however old. Frames are read with ReadDeciphered
  // because NextFrame would swallow the list being waited for.
  const Deadline deadline = After(timeout);
  while (!server_info_) {
    auto frame = ReadDeciphered(deadline);
    if (!frame.ok()) {
      // Only a timeout is reworded, to name the wait in milliseconds; other errors pass through
      // unchanged.
      if (frame.status().code() == Status::Code::kTimedOut) {
        return Status::TimedOut("no failover list within " + std::to_string(timeout.count()) + " ms");
      }
      return frame.status();
    }
    if (SetAsideServerInfo(*frame)) break;
    if (frame->size() == protocol::kFrameSize && AsPassData(*frame).command == protocol::kCmdKeepAlive) {
      ++keep_alives_;
    } else {
      ++strays_;
    }
  }
  return *server_info_;
}

}  // namespace kex::gatekeep::client
