// The backup container: every payload byte spread over two bytes mixed with
// random filler, the whole protected by an MD5 digest.
//
//   0  u8  mix mask m         1  u8 random
//   2  u32 container version (1), mixed      10 u32 content kind, mixed
//   18 u32 0, mixed                          26 u32 payload size L, mixed
//   34 u32 N - 58, mixed                     42 the payload, mixed (2 x L)
//   then random filler; N - 16: MD5 of bytes 0 to N - 17.
// N = (2 x L + 2105) AND NOT 2047: the smallest multiple of 2048 that holds
// 2 x L + 58 bytes. Multi-byte values are mixed lowest byte first.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/status.h"

namespace kex::keyledger {

inline constexpr uint32_t kContainerVersion = 1;
// Content kinds: a payload around an 8.0 image, or around an 8.3 image.
inline constexpr uint32_t kKindImage80 = 3;
inline constexpr uint32_t kKindImage83 = 4;
// Fields (42 bytes) plus digest (16 bytes).
inline constexpr std::size_t kContainerOverhead = 58;
// The largest payload whose container size fits 32 bits.
inline constexpr uint32_t kMaxContainerPayload = 0x7FFFF000u;

// The container size for a payload of `payload_size` bytes; nullopt above
// kMaxContainerPayload.
std::optional<uint32_t> ContainerSize(uint64_t payload_size);

// Mixes `d` into the pair (x0, x1), which hold random bytes r0, r1 on entry:
// m = 0 puts d into x1; m = 0xFF puts d into x0 and r0 into x1; any other
// mask puts (d AND m) OR (r0 AND NOT m) into x0 and (r0 AND m) OR
// (d AND NOT m) into x1.
void MixByte(uint8_t m, uint8_t d, uint8_t& x0, uint8_t& x1);
// The byte mixed into (x0, x1).
uint8_t UnmixByte(uint8_t m, uint8_t x0, uint8_t x1);

// Writes the container of `payload` into `out`, which must be exactly
// ContainerSize(payload.size()) bytes and hold random bytes on entry: out[0]
// is taken as the mix mask, the other random bytes stay as filler and as the
// partners of the mixed bytes. InvalidArgument for a wrong `out` size;
// Unsupported when no MD5 is available.
Status SealContainer(std::span<uint8_t> out, std::span<const uint8_t> payload, uint32_t kind);

struct OpenedContainer {
  uint32_t version = 0;
  uint32_t kind = 0;
  std::vector<uint8_t> payload;
};

// Checks and unmixes a container. Corruption when it is shorter than the
// size its declared L needs, the zero field is not 0, the N - 58 field does
// not match, or the digest does not match. Bytes after the first N are not
// looked at. The version and kind are not judged here.
Result<OpenedContainer> OpenContainer(std::span<const uint8_t> bytes);

}  // namespace kex::keyledger
