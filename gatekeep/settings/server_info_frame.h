// PASS_SERVER_INFO: the 1024-byte frame (command 1041) that hands the
// failover list to clients. This module builds the plain frame; enciphering
// and sending belong to the connection layer.
//
// Thread-safety: pure functions.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "gatekeep/settings/failover.h"

namespace kex::gatekeep {

inline constexpr int32_t kPassServerInfoCommand = 1041;
inline constexpr int16_t kPassServerInfoVersion = 8300;

#pragma pack(push, 1)
struct PassServerInfo {
  int32_t command;
  int16_t version;
  uint8_t zero1[2];
  int32_t port[kFailoverCount];
  uint8_t zero2[4];
  char authorized_id[kFailoverCount][33];
  uint8_t zero3[34];
  char authorized_password[kFailoverCount][33];
  uint8_t zero4[34];
  char address[kFailoverCount][262];
  uint8_t zero5[280];
};
#pragma pack(pop)
static_assert(std::endian::native == std::endian::little, "frames are little-endian");
static_assert(sizeof(PassServerInfo) == 1024);
static_assert(offsetof(PassServerInfo, version) == 4);
static_assert(offsetof(PassServerInfo, zero1) == 6);
static_assert(offsetof(PassServerInfo, port) == 8);
static_assert(offsetof(PassServerInfo, zero2) == 16);
static_assert(offsetof(PassServerInfo, authorized_id) == 20);
static_assert(offsetof(PassServerInfo, zero3) == 86);
static_assert(offsetof(PassServerInfo, authorized_password) == 120);
static_assert(offsetof(PassServerInfo, zero4) == 186);
static_assert(offsetof(PassServerInfo, address) == 220);
static_assert(offsetof(PassServerInfo, zero5) == 744);

// The frame for `entries`. With `fill` false (failover off on a login) every
// entry is zero. Otherwise each used entry gives its port, address (cut to
// 261 bytes), ID and password (cut to 32 bytes each); an unused entry (empty
// address) stays zero.
PassServerInfo BuildServerInfo(const FailoverEntries& entries, bool fill);

// The frame's bytes as they go on the wire (before enciphering).
std::array<std::uint8_t, sizeof(PassServerInfo)> ServerInfoBytes(const PassServerInfo& frame);

}  // namespace kex::gatekeep
