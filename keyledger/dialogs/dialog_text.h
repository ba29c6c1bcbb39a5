// What every account dialog model shares: its texts by language key, the
// messages it asks its view to show, and the field limits.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kex::keyledger::dialogs {

// The text of a language key in the current language ("" when the table has
// none). The models add their own fallbacks where a key must not be empty.
using TextLookup = std::function<std::string(std::string_view key)>;

// `key`'s text, or `fallback` when the lookup has none.
std::string TextOr(const TextLookup& text, std::string_view key, std::string_view fallback);

enum class MessageButtons { kOk, kOkCancel, kYesNo };
enum class MessageKind { kInformation, kWarning, kError, kQuestion };

// A message box a model asks for: text and title already resolved.
struct DialogMessage {
  std::string text;
  std::string title;
  MessageKind kind = MessageKind::kInformation;
  MessageButtons buttons = MessageButtons::kOk;
};

inline constexpr std::size_t kIdLimit = 32;
inline constexpr std::size_t kPasswordLimit = 32;
inline constexpr std::size_t kHintLimit = 64;
inline constexpr std::size_t kEmailTextLimit = 2500;

// `text` cut to `limit` bytes without splitting a character (what an edit
// box limited to that many characters lets through).
std::string Clip(std::string_view text, std::size_t limit);

}  // namespace kex::keyledger::dialogs
