// Texts in fixed-size fields and case-insensitive names.
//
// Texts are byte strings; on this platform they are UTF-8. Case rules:
// ASCII letters always fold; when a text is valid UTF-8 every character folds
// by the Unicode simple (one-to-one) case mapping; a byte that is not part of a
// valid UTF-8 sequence is kept as it is and compares by value.
//
// Thread-safety: all functions are safe from any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kex::platform::text {

bool IsValidUtf8(std::string_view s);

// Lower- and upper-case copies. The byte length may change (a few characters
// have case partners of another UTF-8 length).
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Compares without regard to case: <0, 0, >0 like strcmp on the folded texts.
int CompareIgnoreCase(std::string_view a, std::string_view b);
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return CompareIgnoreCase(a, b) == 0;
}

// The text held in a fixed field: up to the first NUL, or the whole field when
// it holds none. Never reads past `field + size`.
std::string_view FieldView(const char* field, std::size_t size);
template <std::size_t N>
std::string_view FieldView(const char (&field)[N]) {
  return FieldView(field, N);
}

// Copies `src` into a field of `size` bytes: at most size-1 bytes, cut before a
// UTF-8 sequence that would not fit whole, always NUL-terminated, the rest of
// the field zero-filled. Returns the number of text bytes copied. A field of
// size 0 is left untouched.
std::size_t CopyToField(char* field, std::size_t size, std::string_view src);
template <std::size_t N>
std::size_t CopyToField(char (&field)[N], std::string_view src) {
  return CopyToField(field, N, src);
}

// Fills a text of the language tables without handing it to printf: each
// "%s" takes the next of `args`, "%%" is one '%', anything else stays as it
// stands (arguments are never read as formats). A "%s" beyond the arguments
// becomes empty, or stays "%s" with `keep_surplus`.
std::string SubstituteArgs(std::string_view format, std::initializer_list<std::string_view> args,
                           bool keep_surplus = false);

// Cuts `s` to at most `max_bytes` bytes at a character boundary.
std::string_view Truncate(std::string_view s, std::size_t max_bytes);

}  // namespace kex::platform::text
