#include "common/keyset/key_set_choice.h"

#include <string>

#include "common/keyset/key_set_cipher.h"
#include "platform/text.h"

namespace kex {

namespace {

constexpr std::string_view kPrefix = "default-";
constexpr std::size_t kVersionWidth = 7;  // "8.3.1.0"

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int ChooseKeySetForVersion(std::span<const std::string> value_names, std::string_view version) {
  const std::string single = std::string(version) + ".0.0";
  const std::string numbered = std::string(version) + ".1.0";
  for (auto it = value_names.rbegin(); it != value_names.rend(); ++it) {
    const std::string_view name = *it;
    if (name.size() < kPrefix.size() + kVersionWidth ||
        !platform::text::EqualsIgnoreCase(name.substr(0, kPrefix.size()), kPrefix)) {
      continue;
    }
    const std::string_view stored = name.substr(kPrefix.size(), kVersionWidth);
    if (stored == single) return 0;
    if (stored != numbered) continue;
    // "<version>.1.0" followed by "-" and three characters.
    const std::string_view rest = name.substr(kPrefix.size() + kVersionWidth);
    if (rest.size() < 4 || rest[0] != '-') return -1;
    const std::string_view set = rest.substr(1, 3);
    if (platform::text::EqualsIgnoreCase(set, "Fra")) return kFrenchKeySet;
    if (!IsDigit(set[0]) || !IsDigit(set[1]) || !IsDigit(set[2])) return -1;
    return (set[0] - '0') * 100 + (set[1] - '0') * 10 + (set[2] - '0');
  }
  return 0;
}

}  // namespace kex
