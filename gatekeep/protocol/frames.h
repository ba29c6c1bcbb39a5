// The frames of the server protocol, byte for byte: the 512-byte PASS_DATA,
// the 2048-byte PASS_UPLOAD_DATA, the 1024- and 2048-byte PASS_CHUNK_DATA
// pieces, and the records a session keeps (RSA_KEY_DATA, PASS_LOGIN_INFO).
// The failover frame PASS_SERVER_INFO is gatekeep/settings/server_info_frame.h.
//
// All integers are little-endian; texts are NUL-terminated in fixed fields.
// On the wire every frame is enciphered as a whole (frame_cipher.h) and
// travels as a 4-byte little-endian length followed by the frame.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace kex::gatekeep::protocol {

static_assert(std::endian::native == std::endian::little, "frames are little-endian in memory");

inline constexpr std::size_t kFrameSize = 512;
inline constexpr std::size_t kChunkFrameSize = 1024;
inline constexpr std::size_t kUploadFrameSize = 2048;
inline constexpr std::size_t kPayloadSize = 375;
inline constexpr std::size_t kUploadDataSize = 1950;
inline constexpr std::size_t kNameFieldSize = 33;
inline constexpr std::size_t kKeyBlobSize = 148;

inline constexpr uint16_t kServerVersion = 8300;  // PASS_SERVER_VERSION
inline constexpr int16_t kResultFailure = -7;
inline constexpr int32_t kRequestBit = 0x400;
// Versions that decide login queueing and secure mode.
inline constexpr uint16_t kFirstQueueVersion = 7031;
inline constexpr uint16_t kSecureVersion = 7000;

// Command codes.
enum Command : int32_t {
  kCmdGetCurUser = 1025,
  kCmdGetPrivilege = 1026,
  kCmdGuestLimits = 1027,
  kCmdGetHint = 1028,
  kCmdGetPwVersion = 1029,
  kCmdIsIdValid = 1030,
  kCmdMyGroupIs = 1031,
  kCmdGetPrivilegeEx = 1032,
  kCmdGetCamCombination = 1033,
  kCmdUnused1034 = 1034,
  kCmdLogin = 1035,
  kCmdEcho = 1036,
  kCmdUnused1037 = 1037,
  kCmdKeepAlive = 1038,
  kCmdUncoverAviPassword = 1039,
  kCmdChangePassword = 1040,
  kCmdServerInfo = 1041,
  kCmdGetHostsInfo = 1042,
  kCmdSendHostsInfo = 1043,
  kCmdGetCurUser64 = 1044,
  kCmdGuestLimits64 = 1045,
  kCmdGetPrivilege64 = 1046,
  kCmdGetPrivilegeEx64 = 1047,
  kCmdGetCamCombination64 = 1048,
};

// Login results (the login reply's `application`).
enum LoginResult : int32_t {
  kLoginOk = 1536,               // PASS_LOGIN_OK
  kLoginBadAuthId = 1537,        // PASS_LOGIN_BAD_AUTH_ID
  kLoginBadAuthPassword = 1538,  // PASS_LOGIN_BAD_AUTH_PW
  kLoginBadId = 1539,            // PASS_LOGIN_BAD_ID
  kLoginAddressConflict = 1540,  // PASS_LOGIN_ADDRESS_CONFLICT
  kLoginOldVersion = 1541,       // PASS_LOGIN_OLD_VERSION
};

// The login reply's `result`.
inline constexpr int16_t kLoginKeyed = 769;  // PASS_LOGIN_KEYED: the payload holds the server's key
inline constexpr int16_t kLoginPlain = 770;  // PASS_LOGIN_PLAIN

#pragma pack(push, 1)

// PASS_DATA: every request but the hosts upload, and every short reply.
struct PassData {
  platform::SystemTime time;  // sender's local time
  int32_t command;
  int32_t length;       // meaningful payload bytes; a login's payload stride
  int32_t application;  // requests: application number; login reply: LoginResult
  int32_t linkHandle;
  int32_t connHandle;
  int16_t result;   // reply: the account library's 16-bit answer; -7 failure
  uint16_t version;
  uint8_t payload[kPayloadSize];
  char name[kNameFieldSize];
  int32_t dvrId;
  int32_t cryptFlag;  // nonzero: the payload is enciphered with the session's key
  platform::SystemTime time2;
  int32_t clientNo;  // login: the client's type; hosts commands: flag word
  int32_t extra;     // command 1039: its extra argument
  uint8_t reserved[32];
};
static_assert(sizeof(PassData) == kFrameSize);
static_assert(offsetof(PassData, command) == 16 && offsetof(PassData, length) == 20 &&
              offsetof(PassData, application) == 24 && offsetof(PassData, linkHandle) == 28 &&
              offsetof(PassData, connHandle) == 32 && offsetof(PassData, result) == 36 &&
              offsetof(PassData, version) == 38 && offsetof(PassData, payload) == 40 &&
              offsetof(PassData, name) == 415 && offsetof(PassData, dvrId) == 448 &&
              offsetof(PassData, cryptFlag) == 452 && offsetof(PassData, time2) == 456 &&
              offsetof(PassData, clientNo) == 472 && offsetof(PassData, extra) == 476 &&
              offsetof(PassData, reserved) == 480);
// Inside `time2` of a login reply.
inline constexpr std::size_t kTime2ServerVersionOffset = 456;
inline constexpr std::size_t kTime2KeepAliveOffset = 462;

// PASS_UPLOAD_DATA: the 2048-byte request of command 1043.
struct PassUploadData {
  platform::SystemTime time;
  int32_t command;  // must be 1043
  int32_t length;
  int32_t application;
  int32_t linkHandle;
  int32_t connHandle;
  int32_t cryptFlag;
  int16_t result;
  uint16_t version;
  int32_t dvrId;
  int32_t flags;  // copied into clientNo
  char name[34];  // at most 32 characters are taken
  uint8_t data[kUploadDataSize];
  int32_t reserved[3];
};
static_assert(sizeof(PassUploadData) == kUploadFrameSize);
static_assert(offsetof(PassUploadData, command) == 16 && offsetof(PassUploadData, length) == 20 &&
              offsetof(PassUploadData, application) == 24 && offsetof(PassUploadData, linkHandle) == 28 &&
              offsetof(PassUploadData, connHandle) == 32 && offsetof(PassUploadData, cryptFlag) == 36 &&
              offsetof(PassUploadData, result) == 40 && offsetof(PassUploadData, version) == 42 &&
              offsetof(PassUploadData, dvrId) == 44 && offsetof(PassUploadData, flags) == 48 &&
              offsetof(PassUploadData, name) == 52 && offsetof(PassUploadData, data) == 86 &&
              offsetof(PassUploadData, reserved) == 2036);

// PASS_CHUNK_DATA, 1024 bytes: a piece of at most 1000 result bytes.
struct PassChunk1024 {
  int32_t command;
  int32_t result;
  int32_t total;
  int32_t offset;
  int32_t pieceLength;
  int32_t reserved;
  uint8_t data[1000];
};
static_assert(sizeof(PassChunk1024) == kChunkFrameSize);
static_assert(offsetof(PassChunk1024, total) == 8 && offsetof(PassChunk1024, offset) == 12 &&
              offsetof(PassChunk1024, pieceLength) == 16 && offsetof(PassChunk1024, data) == 24);

// PASS_CHUNK_DATA, 2048 bytes: a piece of at most 2000 result bytes.
struct PassChunk2048 {
  int32_t command;
  int32_t result;
  int32_t total;
  int32_t offset;
  int32_t pieceLength;
  int32_t reserved;
  uint8_t data[2000];
  int32_t reserved2;
  int32_t secondTotal;  // the total again; command 1047: the request's version
  platform::SystemTime time;
};
static_assert(sizeof(PassChunk2048) == kUploadFrameSize);
static_assert(offsetof(PassChunk2048, data) == 24 && offsetof(PassChunk2048, reserved2) == 2024 &&
              offsetof(PassChunk2048, secondTotal) == 2028 && offsetof(PassChunk2048, time) == 2032);

// RSA_KEY_DATA: the secure-mode material of a session or a server key slot.
struct RsaKeyData {
  uint32_t context;     // from KwCrypInit
  uint32_t key;         // from KwCryptGenKey (the server's key pair); 0: no secure layer
  int32_t blobLength;   // 148
  uint8_t blob[kKeyBlobSize];  // a slot: the server's public key; a session: the client's
};
static_assert(sizeof(RsaKeyData) == 160);

// PASS_LOGIN_INFO: an entry of the table of logged-in clients.
struct PassLoginInfo {
  uint16_t version;
  uint16_t zero;
  uint32_t session;   // reference of the session that logged in under the name
  uint32_t treeItem;  // the directory record's tree item when the entry was made
  uint8_t unused[36];
  char name[kNameFieldSize];
  char address[63];
};
static_assert(sizeof(PassLoginInfo) == 144);
static_assert(offsetof(PassLoginInfo, session) == 4 && offsetof(PassLoginInfo, treeItem) == 8 &&
              offsetof(PassLoginInfo, name) == 48 && offsetof(PassLoginInfo, address) == 81);

#pragma pack(pop)

// A fresh PASS_DATA as the server builds one: `time` and `time2` = `now`,
// result -7, version 8300, dvrId -1, everything else zero.
PassData MakePassData(const platform::SystemTime& now);

}  // namespace kex::gatekeep::protocol
