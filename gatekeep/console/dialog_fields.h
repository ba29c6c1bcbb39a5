// Field helpers shared by the console's dialog models.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kex::gatekeep::console {

// `s` without leading and trailing spaces.
std::string_view TrimSpaces(std::string_view s);

// The whole number a numeric field holds when it lies in [low, high]
// (surrounding spaces allowed); nullopt for anything else.
std::optional<uint32_t> ParseNumberField(std::string_view field, uint32_t low, uint32_t high);

// The message for a text longer than its field, or nullopt when it fits.
std::optional<std::string> TooLong(std::string_view text, std::size_t max_bytes);

}  // namespace kex::gatekeep::console
