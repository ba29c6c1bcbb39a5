// Byte layout of the client directory: the area record, the client record and
// the header of the data file "ASClientInfo.dat". The records are the same
// bytes in memory and in the file (packed, little-endian) and are always copied
// whole; texts are NUL-terminated in fixed fields (see platform/text.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace kex::gatekeep {

static_assert(std::endian::native == std::endian::little,
              "directory records are stored little-endian as they lie in memory");

// Client types; every area holds clients of one type.
enum ClientType : int16_t {
  kClientDvr = 0,
  kClientVideoServer = 1,
  kClientEmapServer = 2,
  kClientControlCenter = 3,
};

// Longest name of an area or a client, in bytes (the field holds one more).
inline constexpr std::size_t kMaxNameLength = 32;

#pragma pack(push, 1)

// An area: a group of clients of one type, placed under a root or another area.
struct PASS_GRUOP_INFO {
  uint32_t parentItem;  // tree item of the parent area; 0 directly under a root
  uint32_t treeItem;    // tree item of this area
  uint8_t reserved1[2];
  uint8_t areaType;  // client type held: 0, 2 or 3
  uint8_t pending;   // 1 only while the tree is being built and the area is not placed
  char name[kMaxNameLength + 1];
  uint8_t reserved2[83];
};
static_assert(sizeof(PASS_GRUOP_INFO) == 128);
static_assert(offsetof(PASS_GRUOP_INFO, parentItem) == 0 && offsetof(PASS_GRUOP_INFO, treeItem) == 4 &&
              offsetof(PASS_GRUOP_INFO, reserved1) == 8 && offsetof(PASS_GRUOP_INFO, areaType) == 10 &&
              offsetof(PASS_GRUOP_INFO, pending) == 11 && offsetof(PASS_GRUOP_INFO, name) == 12 &&
              offsetof(PASS_GRUOP_INFO, reserved2) == 45);

// A client that may log in to the server.
struct PASS_CLIENT_INFO {
  platform::SystemTime loginTime;  // local; creation time, then time of the last login
  uint32_t linkHandle;             // first handle of the live connection; 0 offline
  uint32_t connHandle;             // second handle of the live connection; 0 offline
  uint32_t treeItem;               // tree item of this client
  uint32_t parentItem;             // tree item of the area or root holding it
  int16_t clientType;              // ClientType
  int16_t online;                  // 1 while logged in; 0 after the file is read
  char name[kMaxNameLength + 1];
  uint8_t reserved1[31];
  char tel[32];
  char fax[32];
  char address[128];      // may hold line breaks
  char loginIP[63];       // address of the current or last connection
  uint8_t manualSetting;  // 1: the connection info below was entered by hand
  char manualIP[46];
  uint8_t reserved2[2];
  uint32_t commandPort;  // 0: not set (the same for the three below)
  uint32_t dataPort;
  uint32_t logPort;
  uint32_t mobileStreamPort;
  uint8_t reserved3[92];
};
static_assert(sizeof(PASS_CLIENT_INFO) == 512);
static_assert(offsetof(PASS_CLIENT_INFO, loginTime) == 0 && offsetof(PASS_CLIENT_INFO, linkHandle) == 16 &&
              offsetof(PASS_CLIENT_INFO, connHandle) == 20 && offsetof(PASS_CLIENT_INFO, treeItem) == 24 &&
              offsetof(PASS_CLIENT_INFO, parentItem) == 28 && offsetof(PASS_CLIENT_INFO, clientType) == 32 &&
              offsetof(PASS_CLIENT_INFO, online) == 34 && offsetof(PASS_CLIENT_INFO, name) == 36 &&
              offsetof(PASS_CLIENT_INFO, reserved1) == 69 && offsetof(PASS_CLIENT_INFO, tel) == 100 &&
              offsetof(PASS_CLIENT_INFO, fax) == 132 && offsetof(PASS_CLIENT_INFO, address) == 164 &&
              offsetof(PASS_CLIENT_INFO, loginIP) == 292 &&
              offsetof(PASS_CLIENT_INFO, manualSetting) == 355 &&
              offsetof(PASS_CLIENT_INFO, manualIP) == 356 && offsetof(PASS_CLIENT_INFO, reserved2) == 402 &&
              offsetof(PASS_CLIENT_INFO, commandPort) == 404 && offsetof(PASS_CLIENT_INFO, dataPort) == 408 &&
              offsetof(PASS_CLIENT_INFO, logPort) == 412 &&
              offsetof(PASS_CLIENT_INFO, mobileStreamPort) == 416 &&
              offsetof(PASS_CLIENT_INFO, reserved3) == 420);

// The first 64 bytes of the data file, before enciphering.
struct DirectoryFileHeader {
  char signature[32];  // kDirectorySignature, NUL-padded
  uint32_t version;    // kDirectoryVersion
  uint32_t areaCount;
  uint32_t clientCount;
  uint32_t reserved1;
  uint8_t reserved2[16];
};
static_assert(sizeof(DirectoryFileHeader) == 64);
static_assert(offsetof(DirectoryFileHeader, version) == 32 &&
              offsetof(DirectoryFileHeader, areaCount) == 36 &&
              offsetof(DirectoryFileHeader, clientCount) == 40 &&
              offsetof(DirectoryFileHeader, reserved1) == 44 &&
              offsetof(DirectoryFileHeader, reserved2) == 48);

#pragma pack(pop)

inline constexpr std::string_view kDirectoryFileName = "ASClientInfo.dat";
inline constexpr std::string_view kDirectorySignature = "Pass AddressBook";
inline constexpr uint32_t kDirectoryVersion = 1;

// A fresh client record: all zero except loginTime, which is `now`.
inline PASS_CLIENT_INFO MakeClientRecord(const platform::SystemTime& now) {
  PASS_CLIENT_INFO rec{};
  rec.loginTime = now;
  return rec;
}

}  // namespace kex::gatekeep
