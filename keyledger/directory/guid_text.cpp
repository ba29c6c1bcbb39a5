/*
 * Converts 16-byte GUIDs to and from upper-case brace text. Both directions walk the same
 * byte-order table, so the first three fields come out byte-swapped and parsing puts each hex pair
 * back into the byte it came from.
 */
#include "keyledger/directory/guid_text.h"

#include <algorithm>

#include "platform/hex.h"

namespace kex::keyledger::directory {
namespace {

// The byte shown by each pair of hex digits, in text order.
constexpr std::array<int, 16> kTextOrder = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
// Text positions of the dashes; a dash follows the 4th, 6th, 8th and 10th byte.
constexpr std::array<std::size_t, 4> kDashes = {9, 14, 19, 24};

// i counts the bytes already printed, so a dash goes before text bytes 4, 6, 8 and 10, at the
// character positions listed in kDashes.
bool DashAfter(std::size_t printed) { return printed == 4 || printed == 6 || printed == 8 || printed == 10; }

}  // namespace

std::string GuidText(const Guid& guid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(kGuidTextSize);
  text += '{';
  for (std::size_t i = 0; i < kTextOrder.size(); ++i) {
    if (DashAfter(i)) text += '-';
    const uint8_t b = guid[kTextOrder[i]];
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  text += '}';
  return text;
}

std::optional<Guid> ParseGuidText(std::string_view text) {
  // The size check comes first, so front(), back() and the dash indexes never touch an empty or
  // short string.
  if (text.size() != kGuidTextSize || text.front() != '{' || text.back() != '}') return std::nullopt;
  for (std::size_t dash : kDashes) {
    if (text[dash] != '-') return std::nullopt;
  }
  Guid guid{};
  std::size_t pos = 1;
  for (std::size_t i = 0; i < kTextOrder.size(); ++i) {
    if (DashAfter(i)) ++pos;  // checked above
    // A negative digit value rejects the whole text, e.g. a space or a sign in a digit position.
    const int high = platform::HexDigitValue(text[pos]);
    const int low = platform::HexDigitValue(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    guid[kTextOrder[i]] = static_cast<uint8_t>(high << 4 | low);
    pos += 2;
  }
  return guid;
}

std::optional<Guid> GuidFromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != sizeof(Guid)) return std::nullopt;
  Guid guid;
  std::copy(bytes.begin(), bytes.end(), guid.begin());
  return guid;
}

}  // namespace kex::keyledger::directory
