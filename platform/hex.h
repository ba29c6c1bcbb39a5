// Hexadecimal text of bytes, two lowercase digits a byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kex::platform {

std::string HexEncode(std::span<const std::uint8_t> bytes);
inline std::string HexEncode(std::string_view bytes) {
  return HexEncode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The value of one digit (either case), or -1.
int HexDigitValue(char c);

// The bytes of an even number of hex digits (either case); nullopt otherwise.
std::optional<std::vector<std::uint8_t>> HexDecode(std::string_view hex);

}  // namespace kex::platform
