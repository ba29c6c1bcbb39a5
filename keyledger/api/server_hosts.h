// Host information of the DVRs: what the server stores per DVR and the host
// package it hands to a client that logs in with an account.
//
// Each function runs the frame itself; thread-safe like the exports.
#pragma once

#include <keyledger/keyledger.h>

#include <cstdint>

namespace kex::keyledger {

// Room asked of the caller per DVR the account may use, and the bytes the
// package adds to the host data.
inline constexpr int64_t kHostEntrySize = 360;
inline constexpr int64_t kHostPackageExtra = 33;
inline constexpr uint16_t kHostBufferTooSmall = 0xFFEC;
inline constexpr uint16_t kHostUnchanged = 0xFFEB;

// PassSendHostsInfo_S.
uint16_t StoreHostInfo(const void* data, int length, int32_t dvr, int kind);

// PassGetHostsInfo_S. `digest` (16 bytes, may be null) holds the caller's
// digest of its last package and receives the new one.
uint16_t HostPackageQuery(KL_HOST_REQUEST* request, uint8_t* digest);

}  // namespace kex::keyledger
