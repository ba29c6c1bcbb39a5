// The extra-language list of a language file: languages that the built-in
// table does not know, each with the system language it serves, its code in
// the file, its font face and its writing direction.
//
// In the file, element "IDS_NEW_LANGUAGE" under the document element holds,
// for n = 1, 2, ..., the elements "LAN_NAME_n", "LAN_OS_PRIID_n",
// "LAN_OS_SUBID_n", "LAN_XMLID_n", "LAN_FONT_n" and "LAN_RIGHTLEFT_n".
//
// Thread-safety: pure functions over their arguments.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/language/language_ids.h"

namespace pugi {
class xml_node;
}

namespace kex::language {

inline constexpr std::size_t kMaxExtraLanguages = 40;
inline constexpr std::size_t kExtraNameBytes = 15;
inline constexpr std::size_t kExtraNameBytesAccountLibrary = 31;
inline constexpr std::size_t kExtraCodeBytes = 5;
inline constexpr std::size_t kExtraFaceBytes = 15;

struct ExtraLanguage {
  std::string name;  // at most kExtraNameBytes (account library: ...AccountLibrary)
  int primary = 0;   // primary language identifier
  int sub = 0;       // sub-language identifier; 0 serves every sub-language
  std::string code;  // at most kExtraCodeBytes
  std::string face;  // at most kExtraFaceBytes
  bool right_to_left = false;

  friend bool operator==(const ExtraLanguage&, const ExtraLanguage&) = default;
};

// Reads the entries under `list` (the "IDS_NEW_LANGUAGE" element; a null node
// gives no entries) in order n = 1, 2, ...: stops before the first entry that
// lacks one of its six elements, and after kMaxExtraLanguages entries.
// Identifiers and the flag are read like C atoi (leading decimal integer, 0
// when there is none); texts are cut to their sizes at a UTF-8 character
// boundary.
std::vector<ExtraLanguage> ReadExtraLanguages(const pugi::xml_node& list, LanguageBuild build);

// The first entry whose primary identifier is the system's and whose
// sub-language is 0 or the system's; null when none is.
const ExtraLanguage* MatchExtraLanguage(const std::vector<ExtraLanguage>& list, LangId system);

}  // namespace kex::language
