// The keyless cipher of key set 6 ("the French way"): a nibble transposition.
//
// Each pair of bytes (a, b) at an even offset becomes
// (a.high << 4 | b.high, a.low << 4 | b.low); a trailing odd byte stays. The
// operation is its own inverse, so it both enciphers and deciphers.
//
// Thread-safety: a pure function.
#pragma once

#include <cstdint>
#include <span>

namespace kex {

void TransposeNibbles(std::span<std::uint8_t> data);

}  // namespace kex
