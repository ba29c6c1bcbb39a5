// Texts of a program's windows: each has its language key, its string-table
// number and its built-in English text. A text is looked up in the language
// table first; the built-in text serves when no table is loaded or the key is
// missing there. Texts may come from a language file, so they are filled by
// FillText and never reach printf.
//
// Thread-safety: pure functions (apart from calling the caller's lookup).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kex::language {

// The language table's text of a key; empty when it has none.
using TextLookup = std::function<std::string(std::string_view key)>;

struct UiText {
  std::string_view key;
  int string_id;  // 0 when the text has no string-table number
  std::string_view text;
};

// The text of `def`: the language table's text of its key, or the built-in
// text when the lookup is empty, the key is empty or the table has no text.
std::string Text(const TextLookup& lookup, const UiText& def);

// Fills a text: each "%s", "%d", "%u" or "%f" (with optional width and
// precision digits, which are ignored) takes the next of `args` in turn,
// "%%" is one '%'; a placeholder beyond the arguments becomes empty; any
// other character stays as it stands.
std::string FillText(std::string_view format, std::initializer_list<std::string_view> args);

// The text of `def` filled with `args`.
std::string Text(const TextLookup& lookup, const UiText& def, std::initializer_list<std::string_view> args);

}  // namespace kex::language
