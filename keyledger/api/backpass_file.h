// "BackPass.bin": a 32-byte header followed by one backup container.
//
// Header before scrambling: 0-2 random; 3 scramble mask s; 4, 6, 8, 10 the
// revision class, most significant byte first (written 2); 14 uninstall flag
// (1: removing the accounts was authorised at export time); 16, 21, 18, 23
// the container size N, bits 24-31, 16-23, 8-15, 0-7; 25, 27, 29, 31 zero;
// every other byte random. The header is then scrambled with s over the
// fourteen pairs (4,5), (6,7), ..., (30,31).
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kex::keyledger {

inline constexpr char kBackPassFileName[] = "BackPass.bin";
inline constexpr std::size_t kBackPassHeaderSize = 32;
inline constexpr uint32_t kRevisionClassCurrent = 2;

// Exchanges between the two bytes of each pair (4,5) ... (30,31) the bits
// selected by the mask at byte 3. Its own inverse.
void ScrambleBackPassHeader(std::span<uint8_t, kBackPassHeaderSize> header);

// Writes the fields into `header` (which holds random bytes on entry; byte 3
// is the scramble mask) and scrambles it.
void WriteBackPassHeader(std::span<uint8_t, kBackPassHeaderSize> header, uint32_t container_size,
                         bool uninstall_allowed);

struct BackPassHeader {
  uint32_t revision_class = 0;
  bool uninstall_allowed = false;
  uint32_t container_size = 0;
};

// Unscrambles a copy of `header` and reads its fields.
BackPassHeader ReadBackPassHeader(std::span<const uint8_t, kBackPassHeaderSize> header);

}  // namespace kex::keyledger
