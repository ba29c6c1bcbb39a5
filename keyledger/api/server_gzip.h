// The gzip stream of the recording-password package: a fixed 10-byte header
// (1F 8B 08, no flags, time 0, no extra flags, OS byte 0x0B), raw deflate at
// the default level (15-bit window, memory level 8, default strategy), then
// the CRC-32 and the length of the input, little-endian.
//
// Thread-safety: safe from any thread (no shared state).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/status.h"

namespace kex::keyledger {

inline constexpr uint8_t kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B};

// The gzip stream of `data`. Fails (InvalidArgument) for input of 4 GiB or
// more, whose length the trailer cannot hold, or when zlib reports an error.
Result<std::vector<uint8_t>> GzipCompress(std::span<const uint8_t> data);

}  // namespace kex::keyledger
