/*
 * Pure helpers for dialog checks: space trimming, reading a whole number that must fall in a
 * range, and the message for text longer than its field.
 */
#include "gatekeep/console/dialog_fields.h"

#include <charconv>

namespace kex::gatekeep::console {

std::string_view TrimSpaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

std::optional<uint32_t> ParseNumberField(std::string_view field, uint32_t low, uint32_t high) {
  field = TrimSpaces(field);
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The empty check comes first, and the parse must reach the field's end, so "12a" stops at 'a'
  // and is refused; a value too large for uint32_t sets an error code and is refused too.
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::string> TooLong(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::nullopt;
  return "The text may hold at most " + std::to_string(max_bytes) + " characters.";
}

}  // namespace kex::gatekeep::console
