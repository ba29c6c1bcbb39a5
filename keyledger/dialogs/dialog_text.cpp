#include "keyledger/dialogs/dialog_text.h"

#include "platform/text.h"

namespace kex::keyledger::dialogs {

std::string TextOr(const TextLookup& text, std::string_view key, std::string_view fallback) {
  std::string found = text ? text(key) : std::string();
  return found.empty() ? std::string(fallback) : found;
}

std::string Clip(std::string_view text, std::size_t limit) { return std::string(platform::text::Truncate(text, limit)); }

}  // namespace kex::keyledger::dialogs
