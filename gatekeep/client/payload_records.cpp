/*
 * Turns typed arguments into PASS_DATA request payloads, and turns reply payloads or streams back
 * into typed records. Builders start from a value-initialised record and copy text into its fixed
 * fields with CopyToField. PutRecord then places the record at the start of the payload and sets
 * `length` to its size. Readers copy packed records out with memcpy and bound every count by the
 * count field, a fixed capacity, and what the reply's length or the stream's size can hold. The
 * two name functions map login and result codes to text for messages.
 */
#include "gatekeep/client/payload_records.h"

#include <algorithm>

#include "platform/text.h"

namespace kex::gatekeep::client {
namespace {

using protocol::PassData;
namespace text = platform::text;

// Clears the whole payload first, so bytes from an earlier use of the frame never trail the
// record. `length` becomes the record's size, for example 208 for PrivilegeExQuery. The
// static_assert rejects at compile time any record larger than the payload.
template <class R>
void PutRecord(PassData& frame, const R& record) {
  static_assert(sizeof(R) <= protocol::kPayloadSize);
  std::memset(frame.payload, 0, sizeof frame.payload);
  std::memcpy(frame.payload, &record, sizeof record);
  frame.length = static_cast<int32_t>(sizeof record);
}

// The size of the record a reply to `command` fills, which the request announces as its length.
// The password-version query gives 8, and any command not listed gives 0.
std::size_t ReplyRecordSize(int32_t command) {
  switch (command) {
    case protocol::kCmdGetCurUser:
      return sizeof(KL_PRIVILEGE_RECORD_16);
    case protocol::kCmdGetCurUser64:
      return sizeof(KL_PRIVILEGE_RECORD_64);
    case protocol::kCmdGuestLimits:
      return sizeof(KL_GUEST_RECORD_16);
    case protocol::kCmdGuestLimits64:
      return sizeof(KL_GUEST_RECORD_64);
    case protocol::kCmdGetPwVersion:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

// Only kCmdGetPrivilege takes the 16-bit layout; every other command value, not just the 64-bit
// one, gets KL_PRIVILEGE_RECORD_64.
void BuildPrivilegeRequest(PassData& frame, int32_t command, int32_t app, std::string_view id,
                           std::string_view password) {
  frame.command = command;
  frame.application = app;
  if (command == protocol::kCmdGetPrivilege) {
    KL_PRIVILEGE_RECORD_16 record{};
    text::CopyToField(record.id, id);
    text::CopyToField(record.password, password);
    PutRecord(frame, record);
  } else {
    KL_PRIVILEGE_RECORD_64 record{};
    text::CopyToField(record.id, id);
    text::CopyToField(record.password, password);
    PutRecord(frame, record);
  }
}

// No record goes out: the payload is cleared, and `length` alone announces the size of the reply
// record, or 0 for a command ReplyRecordSize does not know.
void BuildRecordRequest(PassData& frame, int32_t command, int32_t app) {
  frame.command = command;
  frame.application = app;
  std::memset(frame.payload, 0, sizeof frame.payload);
  frame.length = static_cast<int32_t>(ReplyRecordSize(command));
}

// PutRecord sets `length` to sizeof(KL_HINT_REQUEST) and zeroes the rest of the payload.
void BuildHintRequest(PassData& frame, std::string_view id) {
  frame.command = protocol::kCmdGetHint;
  KL_HINT_REQUEST request{};
  text::CopyToField(request.id, id);
  PutRecord(frame, request);
}

// The ID fills a raw char field at the start of the payload. `length` is the whole field size,
// kNameFieldSize, whatever the ID's own length.
void BuildIdRequest(PassData& frame, int32_t command, std::string_view id) {
  frame.command = command;
  std::memset(frame.payload, 0, sizeof frame.payload);
  text::CopyToField(reinterpret_cast<char*>(frame.payload), protocol::kNameFieldSize, id);
  frame.length = static_cast<int32_t>(protocol::kNameFieldSize);
}

// `capacity` travels in `count`. The server overwrites `count` with the number of sets it
// gathered, which ReadPrivilegeExShort and ReadPrivilegeExLong then bound again.
void BuildPrivilegeExRequest(PassData& frame, int32_t command, std::string_view id, std::string_view password,
                             int32_t capacity) {
  frame.command = command;
  PrivilegeExQuery query{};
  text::CopyToField(query.id, id);
  text::CopyToField(query.password, password);
  query.count = capacity;
  PutRecord(frame, query);
}

// Each optional part that is present sets its bit in change_mask and fills its field. An absent
// part leaves its field zero and its bit clear; for example, a hint alone gives mask
// KL_CHANGE_NEW_HINT with an empty new_password.
void BuildChangePasswordRequest(PassData& frame, int32_t app, const PasswordChange& change) {
  frame.command = protocol::kCmdChangePassword;
  frame.application = app;
  ChangePasswordRecord record{};
  text::CopyToField(record.id, change.id);
  text::CopyToField(record.old_password, change.old_password);
  if (change.new_password) {
    record.change_mask |= KL_CHANGE_NEW_PASSWORD;
    text::CopyToField(record.new_password, *change.new_password);
  }
  if (change.new_hint) {
    record.change_mask |= KL_CHANGE_NEW_HINT;
    text::CopyToField(record.new_hint, *change.new_hint);
  }
  PutRecord(frame, record);
}

// `flags` go into clientNo, not the payload. `mode` is fixed at 1, and `want` follows capacity:
// capacity 0 gives want 0, which asks only for the size the package needs.
void BuildHostsRequest(PassData& frame, int32_t app, const HostsRequest& request) {
  frame.command = protocol::kCmdGetHostsInfo;
  frame.application = app;
  frame.clientNo = request.flags;
  HostsQuery query{};
  std::copy(request.digest.begin(), request.digest.end(), query.digest);
  query.mode = 1;
  text::CopyToField(query.id, request.id);
  text::CopyToField(query.password, request.password);
  query.capacity = request.capacity;
  query.want = request.capacity > 0 ? 1 : 0;
  PutRecord(frame, query);
}

// There is no payload here. `length` carries the package capacity the server checks rather than a
// payload size, which is why SealsPayload leaves this command unsealed; full_bitmaps rides in
// `extra`.
void BuildAviPasswordRequest(PassData& frame, const AviPasswordRequest& request) {
  frame.command = protocol::kCmdUncoverAviPassword;
  std::memset(frame.payload, 0, sizeof frame.payload);
  frame.length = request.capacity;
  frame.time2 = request.time2;
  frame.extra = request.full_bitmaps;
}

HostsEntry MakeHostsEntry(std::string_view name, std::string_view address, bool auto_address, uint16_t command_port,
                          uint16_t data_port, uint16_t log_port, uint32_t mobile_port) {
  HostsEntry entry{};
  // The entry records its own size, 360, as the first field.
  entry.size = static_cast<int32_t>(sizeof entry);
  entry.auto_address = auto_address ? 1 : 0;
  text::CopyToField(entry.name, name);
  text::CopyToField(entry.address, address);
  entry.command_port = command_port;
  entry.data_port = data_port;
  entry.log_port = log_port;
  entry.mobile_port = mobile_port;
  return entry;
}

Result<protocol::PassUploadData> BuildUploadFrame(const SessionIdentity& session, int32_t app, int32_t flags,
                                                  std::span<const uint8_t> data, const platform::SystemTime& now) {
  // Rejects oversized data before anything is built, so the copy below stays inside frame.data.
  // For example, 1951 bytes gives InvalidArgument, while 1950 fits exactly.
  if (data.size() > protocol::kUploadDataSize) {
    return Status::InvalidArgument("an upload carries at most 1950 bytes, not " + std::to_string(data.size()));
  }
  protocol::PassUploadData frame{};
  frame.time = now;
  frame.command = protocol::kCmdSendHostsInfo;
  frame.length = static_cast<int32_t>(data.size());
  frame.application = app;
  frame.linkHandle = session.link_handle;
  frame.connHandle = session.conn_handle;
  frame.result = protocol::kResultFailure;
  frame.version = session.version;
  frame.dvrId = session.dvr_id;
  frame.flags = flags;
  // A name longer than the field is cut; the test expects a 40-character name to come out as
  // sizeof(name) - 1 characters.
  text::CopyToField(frame.name, sizeof frame.name, session.name);
  std::copy(data.begin(), data.end(), frame.data);
  return frame;
}

PrivilegeExShort ReadPrivilegeExShort(const PassData& reply) {
  PrivilegeExShort out;
  out.record = RecordOf<PrivilegeExQuery>(reply);
  // The set count is the least of three values: the record's count (negative counts as 0),
  // kPrivilegeExCapacity, and the whole 8-byte sets that fit after the 208-byte record within
  // `length`. For example, count 12 with length 248 gives (248 - 208) / 8 = 5 sets.
  const std::size_t by_length =
      reply.length > static_cast<int32_t>(sizeof(PrivilegeExQuery))
          ? (static_cast<std::size_t>(reply.length) - sizeof(PrivilegeExQuery)) / sizeof(KL_SHORT_SET)
          : 0;
  const std::size_t count =
      std::min<std::size_t>({static_cast<std::size_t>(std::max(out.record.count, 0)), kPrivilegeExCapacity, by_length});
  out.sets.resize(count);
  if (count > 0) std::memcpy(out.sets.data(), reply.payload + sizeof(PrivilegeExQuery), count * sizeof(KL_SHORT_SET));
  return out;
}

PrivilegeExLong ReadPrivilegeExLong(const PrivilegeEx64Piece& piece) {
  PrivilegeExLong out;
  out.result = static_cast<int16_t>(piece.result);
  out.dvr_id = piece.dvr_id;
  out.client_no = piece.client_no;
  out.version = piece.version;
  out.record = piece.record;
  // This is the same bound as the short form, with 40-byte MB_STC_PS_83 sets. Count 3 with length
  // 208 + 40 x 3 = 328 gives 3, and a length of 208 or less gives none. The cap of 16 keeps the
  // copy inside the piece's 16-entry array.
  const std::size_t by_length =
      piece.length > static_cast<int32_t>(sizeof(PrivilegeExQuery))
          ? (static_cast<std::size_t>(piece.length) - sizeof(PrivilegeExQuery)) / sizeof(MB_STC_PS_83)
          : 0;
  const std::size_t count = std::min<std::size_t>(
      {static_cast<std::size_t>(std::max(piece.record.count, 0)), kPrivilegeExCapacity, by_length});
  out.sets.assign(piece.sets, piece.sets + count);
  return out;
}

Result<HostsPackage> ReadHostsStream(std::span<const uint8_t> stream) {
  HostsPackage out;
  // An empty stream, or a digest alone, is valid and yields an empty package. A stream of 1 to 15
  // bytes, or a package shorter than its 32-byte head, is Corruption.
  if (stream.empty()) return out;
  if (stream.size() < out.digest.size()) {
    return Status::Corruption("a hosts stream of " + std::to_string(stream.size()) + " bytes has no digest");
  }
  std::copy_n(stream.begin(), out.digest.size(), out.digest.begin());
  const auto package = stream.subspan(out.digest.size());
  if (package.empty()) return out;
  if (package.size() < kHostsPackageHead) {
    return Status::Corruption("a hosts package of " + std::to_string(package.size()) + " bytes has no head");
  }
  // package_size is read from the head's first bytes and the entry count from offset 12. The count
  // must fit in the whole 360-byte entries after the head. For example, a 752-byte package (32 + 2
  // x 360) has room for 2, so a count of 3 or -1 is Corruption.
  int32_t count = 0;
  std::memcpy(&out.package_size, package.data(), sizeof out.package_size);
  std::memcpy(&count, package.data() + 12, sizeof count);
  const std::size_t room = (package.size() - kHostsPackageHead) / sizeof(HostsEntry);
  if (count < 0 || static_cast<std::size_t>(count) > room) {
    return Status::Corruption("a hosts package claims " + std::to_string(count) + " entries but holds " +
                              std::to_string(room));
  }
  out.entries.resize(static_cast<std::size_t>(count));
  if (count > 0)
    std::memcpy(out.entries.data(), package.data() + kHostsPackageHead, out.entries.size() * sizeof(HostsEntry));
  return out;
}

Result<AviPackageHead> ReadAviPackageHead(std::span<const uint8_t> stream) {
  AviPackageHead head{};
  // Only the head's size is checked; the list and the gzip stream after it are left to the caller.
  if (stream.size() < sizeof head) {
    return Status::Corruption("a recording-password package of " + std::to_string(stream.size()) +
                              " bytes has no head");
  }
  std::memcpy(&head, stream.data(), sizeof head);
  return head;
}

std::vector<uint16_t> ReadMasks16(std::span<const uint8_t> stream) {
  // Whole entries only: a 5-byte stream gives two 16-bit masks and drops its last byte.
  std::vector<uint16_t> out(stream.size() / sizeof(uint16_t));
  if (!out.empty()) std::memcpy(out.data(), stream.data(), out.size() * sizeof(uint16_t));
  return out;
}

std::vector<uint64_t> ReadMasks64(std::span<const uint8_t> stream) {
  // A stream of 7 bytes gives no 64-bit masks at all.
  std::vector<uint64_t> out(stream.size() / sizeof(uint64_t));
  if (!out.empty()) std::memcpy(out.data(), stream.data(), out.size() * sizeof(uint64_t));
  return out;
}

bool SealsPayload(int32_t command) {
  // Four commands go out unsealed; every other value, including unknown ones, is sealed.
  return command != protocol::kCmdLogin && command != protocol::kCmdEcho && command != protocol::kCmdKeepAlive &&
         command != protocol::kCmdUncoverAviPassword;
}

std::string_view LoginCodeName(int32_t code) {
  switch (code) {
    case protocol::kLoginOk:
      return "PASS_LOGIN_OK";
    case protocol::kLoginBadAuthId:
      return "PASS_LOGIN_BAD_AUTH_ID";
    case protocol::kLoginBadAuthPassword:
      return "PASS_LOGIN_BAD_AUTH_PW";
    case protocol::kLoginBadId:
      return "PASS_LOGIN_BAD_ID";
    case protocol::kLoginAddressConflict:
      return "PASS_LOGIN_ADDRESS_CONFLICT";
    case protocol::kLoginOldVersion:
      return "PASS_LOGIN_OLD_VERSION";
    default:
      return "PASS_LOGIN_UNKNOWN";
  }
}

std::string_view ResultCodeName(uint16_t code) {
  switch (code) {
// Turns each PW_ERROR_* constant into a case that returns its own name as text.
#define KEX_RESULT_NAME(c) \
  case c:                  \
    return #c;
    KEX_RESULT_NAME(PW_ERROR_OK)
    KEX_RESULT_NAME(PW_ERROR_REGISTRY_READONLY)
    KEX_RESULT_NAME(PW_ERROR_NO_SERVER)
    KEX_RESULT_NAME(PW_ERROR_NOT_LOCAL)
    KEX_RESULT_NAME(PW_ERROR_FULL)
    KEX_RESULT_NAME(PW_ERROR_CANNOT_CHANGE)
    KEX_RESULT_NAME(PW_ERROR_MUST_CHANGE)
    KEX_RESULT_NAME(PW_ERROR_NOT_SUPPORTED)
    KEX_RESULT_NAME(PW_ERROR_SAFE_MODE)
    KEX_RESULT_NAME(PW_ERROR_NO_PERMIT)
    KEX_RESULT_NAME(PW_ERROR_LOCK)
    KEX_RESULT_NAME(PW_ERROR_MODE)
    KEX_RESULT_NAME(PW_ERROR_NO_USER)
    KEX_RESULT_NAME(PW_ERROR_DISABLED)
    KEX_RESULT_NAME(PW_ERROR_NO_ACCOUNT)
    KEX_RESULT_NAME(PW_ERROR_PARAM)
    KEX_RESULT_NAME(PW_ERROR_GUEST_DISABLED)
    KEX_RESULT_NAME(PW_ERROR_OVERFLOW)
    KEX_RESULT_NAME(PW_ERROR_PASSWORD)
    KEX_RESULT_NAME(PW_ERROR_SAVE)
#undef KEX_RESULT_NAME
    // -7, the server's own failure. PW_ERROR_CANCEL has the same value, but
    // nothing the server calls shows a dialog that could be cancelled.
    case static_cast<uint16_t>(protocol::kResultFailure):
      return "SERVER_FAILURE";
    // The 1042 codes share this switch with PW_ERROR_* and the failure code. All case values must
    // be distinct, or the switch does not compile.
    case kHostsUnchanged:
      return "HOSTS_UNCHANGED";
    case kHostsBufferSmall:
      return "HOSTS_BUFFER_SMALL";
    default:
      return "PW_ERROR_UNKNOWN";
  }
}

}  // namespace kex::gatekeep::client
