// The account library's user-visible texts: looked up by language key in
// "Password.xml" beside the program that loaded the library, falling back
// to the library's own English string table when the file does not load or
// lacks the key.
//
// Thread-safety: Text may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kex::keyledger {

// The text of `key` ("IDS_...") in the current language.
std::string Text(std::string_view key);
// The same, but "" when neither the language file nor the string table has
// the key (the dialogs then keep their own fallback).
std::string TextIfAny(std::string_view key);

// The language file's font and direction for windows; the desktop's font,
// left to right, when no file is loaded.
struct WindowLook {
  std::string font_face;
  int point_size = 9;
  bool right_to_left = false;
};
WindowLook LanguageWindowLook();

// Texts known only by number in the string table (17 and 18).
inline constexpr char kTextCantRead[] = "#17";
inline constexpr char kTextCantWrite[] = "#18";

}  // namespace kex::keyledger
