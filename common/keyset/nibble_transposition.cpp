#include "common/keyset/nibble_transposition.h"

namespace kex {

void TransposeNibbles(std::span<std::uint8_t> data) {
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const std::uint8_t a = data[i];
    const std::uint8_t b = data[i + 1];
    data[i] = static_cast<std::uint8_t>((a & 0xF0) | (b >> 4));
    data[i + 1] = static_cast<std::uint8_t>(((a & 0x0F) << 4) | (b & 0x0F));
  }
}

}  // namespace kex
