// The records that requests and replies carry in a PASS_DATA payload or in a
// reply stream, as they travel (the account library's records whose native
// pointers or window handles are 32-bit slots on the wire), and the pure
// functions that build a request frame from typed arguments and read a reply.
//
// The privilege, guest and hint records travel exactly as keyledger.h lays
// them out (KL_PRIVILEGE_RECORD_16/_64, KL_GUEST_RECORD_16/_64,
// KL_HINT_REQUEST); the records below are the ones whose wire form differs.
//
// Thread-safety: pure functions and plain values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gatekeep/protocol/frames.h"
#include "keyledger/keyledger.h"
#include "platform/clock.h"
#include "platform/status.h"

namespace kex::gatekeep::client {

#pragma pack(push, 1)

// The privilege query of 1032 and 1047 (208 bytes): KL_PRIVILEGE_EX_RECORD
// with its array pointer as a 32-bit slot the server fills.
struct PrivilegeExQuery {
  char id[33];
  char password[33];
  uint16_t level;    // out
  uint8_t disabled;  // out
  uint8_t pad;
  uint16_t word134;       // out
  uint8_t settings[128];  // out
  int32_t count;          // in: capacity (the server takes at most 16); out: sets gathered
  uint32_t sets;          // the server's array; meaningless to a client
};
static_assert(sizeof(PrivilegeExQuery) == 208);
static_assert(offsetof(PrivilegeExQuery, level) == 66 && offsetof(PrivilegeExQuery, word134) == 70 &&
              offsetof(PrivilegeExQuery, settings) == 72 && offsetof(PrivilegeExQuery, count) == 200);

// The change-password record of 1040 (180 bytes): KL_CHANGE_PASSWORD_REQUEST
// with a 32-bit window slot, which the server overwrites.
struct ChangePasswordRecord {
  uint32_t change_mask;  // KL_CHANGE_NEW_PASSWORD | KL_CHANGE_NEW_HINT
  char id[34];
  char old_password[34];
  char new_password[34];
  char new_hint[66];
  uint32_t parent;
  uint8_t show_dialog;  // the server clears it
  uint8_t option_a;
  uint8_t option_b;
  uint8_t pad;
};
static_assert(sizeof(ChangePasswordRecord) == 180);
static_assert(offsetof(ChangePasswordRecord, old_password) == 38 &&
              offsetof(ChangePasswordRecord, new_password) == 72 && offsetof(ChangePasswordRecord, new_hint) == 106 &&
              offsetof(ChangePasswordRecord, parent) == 172 && offsetof(ChangePasswordRecord, show_dialog) == 176);

// The payload of 1042: a 16-byte digest (the server's answer of "nothing
// changed" is 0xFFEB when it equals the package's) and the 88-byte host
// request, KL_HOST_REQUEST with a marker in place of its buffer pointer.
struct HostsQuery {
  uint8_t digest[16];
  int32_t mode;  // must be 1
  uint8_t unused[4];
  char id[36];
  char password[36];
  int32_t capacity;  // bytes the server may fill
  uint32_t want;     // nonzero: the client wants the data
};
static_assert(sizeof(HostsQuery) == 104);
static_assert(offsetof(HostsQuery, mode) == 16 && offsetof(HostsQuery, id) == 24 &&
              offsetof(HostsQuery, capacity) == 96 && offsetof(HostsQuery, want) == 100);

// One hosts entry (360 bytes), as a DVR uploads it with 1043 and as the
// package of 1042 returns it. The server touches only the fields named here.
struct HostsEntry {
  int32_t size;          // 360
  int32_t auto_address;  // 1: the server writes the address it sees
  char name[70];
  char address[256];
  uint8_t unknown[8];
  uint16_t command_port;
  uint16_t data_port;
  uint16_t log_port;
  uint32_t mobile_port;
  uint8_t reserved[8];
};
static_assert(sizeof(HostsEntry) == 360);
static_assert(offsetof(HostsEntry, name) == 8 && offsetof(HostsEntry, address) == 78 &&
              offsetof(HostsEntry, command_port) == 342 && offsetof(HostsEntry, mobile_port) == 348);

// The one 2048-byte piece that answers 1047.
struct PrivilegeEx64Piece {
  int32_t command;  // 1047
  int32_t result;   // 16-bit result, zero-extended
  int32_t dvr_id;
  int32_t client_no;
  int32_t length;  // 208 + 40 x count
  int32_t reserved;
  PrivilegeExQuery record;
  MB_STC_PS_83 sets[16];
  uint8_t rest[2048 - 232 - 16 * 40 - 20];
  int32_t version;  // the request's version
  platform::SystemTime time;
};
static_assert(sizeof(PrivilegeEx64Piece) == protocol::kUploadFrameSize);
static_assert(offsetof(PrivilegeEx64Piece, record) == 24 && offsetof(PrivilegeEx64Piece, sets) == 232 &&
              offsetof(PrivilegeEx64Piece, version) == 2028);

// The head of the recording-password package of 1039.
struct AviPackageHead {
  int32_t full_bitmaps;
  int32_t zero;
  int32_t dvr;
  platform::SystemTime built;
  int32_t list_length;        // 155,512
  int32_t compressed_length;  // the gzip stream that follows
};
static_assert(sizeof(AviPackageHead) == 36);

#pragma pack(pop)

inline constexpr std::size_t kPrivilegeExCapacity = 16;  // sets the server makes room for
inline constexpr std::size_t kHostsPackageHead = 32;     // bytes before the first hosts entry
inline constexpr int32_t kAviPackageMax = 155552;

// ---- Request builders: each fills a fresh frame's command, application and
// payload and sets `length` to the number of meaningful payload bytes.

// 1026 (layout 0) or 1046 (layout 1): the ID and password of a privilege record.
void BuildPrivilegeRequest(protocol::PassData& frame, int32_t command, int32_t app, std::string_view id,
                           std::string_view password);
// 1025/1044 (current user) and 1027/1045 (guest limits): an empty record of
// the size the command's reply fills.
void BuildRecordRequest(protocol::PassData& frame, int32_t command, int32_t app);
// 1028: the hint request with its ID.
void BuildHintRequest(protocol::PassData& frame, std::string_view id);
// 1030 and 1031: an ID alone.
void BuildIdRequest(protocol::PassData& frame, int32_t command, std::string_view id);
// 1032 (8-byte sets) and 1047 (40-byte sets).
void BuildPrivilegeExRequest(protocol::PassData& frame, int32_t command, std::string_view id, std::string_view password,
                             int32_t capacity);
// 1040. The window slot and the dialog flag are the server's to set.
struct PasswordChange {
  std::string id;
  std::string old_password;
  std::optional<std::string> new_password;  // absent: the password stays
  std::optional<std::string> new_hint;      // absent: the hint stays
};
void BuildChangePasswordRequest(protocol::PassData& frame, int32_t app, const PasswordChange& change);
// 1042. `capacity` 0 asks only for the size the package needs.
struct HostsRequest {
  std::string id;
  std::string password;
  int32_t capacity = 64 * 1024;
  std::array<uint8_t, 16> digest{};  // of the package last received; zero for none
  int32_t flags = 1;                 // clientNo; the server turns 0 into 1
};
void BuildHostsRequest(protocol::PassData& frame, int32_t app, const HostsRequest& request);
// 1039: `time2` is the build time the client holds; the server takes one
// from its year before comparing. `capacity` is the package size the client
// accepts (a larger package is answered with result 4).
struct AviPasswordRequest {
  platform::SystemTime time2{};
  int32_t full_bitmaps = 0;
  int32_t capacity = kAviPackageMax;
};
void BuildAviPasswordRequest(protocol::PassData& frame, const AviPasswordRequest& request);
// A hosts entry filled from its parts (size 360).
HostsEntry MakeHostsEntry(std::string_view name, std::string_view address, bool auto_address, uint16_t command_port,
                          uint16_t data_port, uint16_t log_port, uint32_t mobile_port);

// What a session's upload frame repeats of its login: the two handles the
// login reply carried (an upload's handles are taken as sent), the client's
// version and name, and its DVR identifier.
struct SessionIdentity {
  int32_t link_handle = 0;
  int32_t conn_handle = 0;
  int32_t dvr_id = -1;
  uint16_t version = protocol::kServerVersion;
  std::string name;
};
// The 2048-byte upload of 1043: `data` at offset 86, `length` its size, the
// session's identity, `flags` in the flag word (clientNo), result -7.
// InvalidArgument when `data` exceeds 1950 bytes.
Result<protocol::PassUploadData> BuildUploadFrame(const SessionIdentity& session, int32_t app, int32_t flags,
                                                  std::span<const uint8_t> data, const platform::SystemTime& now);

// ---- Reply readers.

// A record of type R from the start of a reply payload.
template <class R>
R RecordOf(const protocol::PassData& reply) {
  static_assert(sizeof(R) <= protocol::kPayloadSize);
  R r;
  std::memcpy(&r, reply.payload, sizeof r);
  return r;
}

// 1032: the record and min(count, 16, what `length` holds) 8-byte sets.
struct PrivilegeExShort {
  PrivilegeExQuery record{};
  std::vector<KL_SHORT_SET> sets;
};
PrivilegeExShort ReadPrivilegeExShort(const protocol::PassData& reply);
// 1047: the record and its 40-byte sets from the one piece.
struct PrivilegeExLong {
  int16_t result = 0;
  int32_t dvr_id = 0;
  int32_t client_no = 0;
  int32_t version = 0;
  PrivilegeExQuery record{};
  std::vector<MB_STC_PS_83> sets;
};
PrivilegeExLong ReadPrivilegeExLong(const PrivilegeEx64Piece& piece);

// 1042: the stream is the 16-byte digest and the hosts package. Corruption
// when the package claims more entries than it holds.
struct HostsPackage {
  std::array<uint8_t, 16> digest{};
  int32_t package_size = 0;  // the package's own total field
  std::vector<HostsEntry> entries;
};
Result<HostsPackage> ReadHostsStream(std::span<const uint8_t> stream);

// 1039: the package head; Corruption when the stream is shorter than it.
Result<AviPackageHead> ReadAviPackageHead(std::span<const uint8_t> stream);

// 1033 and 1048: the entries of a camera-combination stream (a trailing
// partial entry is ignored).
std::vector<uint16_t> ReadMasks16(std::span<const uint8_t> stream);
std::vector<uint64_t> ReadMasks64(std::span<const uint8_t> stream);

// Whether a request of `command` has its payload sealed in a keyed session:
// every request but the login, the echo and the keep-alive (which the server
// never opens) and 1039, whose `length` is the capacity the server checks
// and would become the opened payload's size.
bool SealsPayload(int32_t command);

// "PASS_LOGIN_OK" ... "PASS_LOGIN_OLD_VERSION"; "PASS_LOGIN_UNKNOWN" otherwise.
std::string_view LoginCodeName(int32_t code);
// Results of 1042 besides the PW_ERROR_* codes.
inline constexpr uint16_t kHostsUnchanged = 0xFFEB;    // the digest matches: nothing changed
inline constexpr uint16_t kHostsBufferSmall = 0xFFEC;  // capacity below the size needed

// "PW_ERROR_OK", "PW_ERROR_PASSWORD", ...; "SERVER_FAILURE" for -7 (0xFFF9),
// "HOSTS_UNCHANGED", "HOSTS_BUFFER_SMALL"; "PW_ERROR_UNKNOWN" otherwise.
std::string_view ResultCodeName(uint16_t code);

}  // namespace kex::gatekeep::client
