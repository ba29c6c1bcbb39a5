// Language identifiers and the built-in language table.
//
// A language identifier (LangId) has the Windows layout: the primary language
// in the low 10 bits, the sub-language in the high 6 bits. On this platform the
// system language comes from the locale environment and is translated into
// such an identifier, so language files and their extra-language lists keep
// the identifiers they were written with.
//
// Thread-safety: pure functions, except SystemLangId, which reads the
// environment (do not call it while another thread changes the environment).
#pragma once

#include <cstdint>
#include <string_view>

namespace kex::language {

using LangId = std::uint16_t;

constexpr LangId MakeLangId(int primary, int sub) {
  return static_cast<LangId>(((sub & 0x3F) << 10) | (primary & 0x3FF));
}
constexpr int PrimaryLangId(LangId id) { return id & 0x3FF; }
constexpr int SubLangId(LangId id) { return id >> 10; }

inline constexpr LangId kLangIdEnglishUs = 0x0409;

// The identifier of a POSIX locale name "language[_territory][.codeset][@modifier]"
// (a '-' may stand for the '_'). "C", "POSIX", "C.<codeset>", an empty name
// and a language this table does not know give English (US).
//
// The sub-language is the Windows one of the territory where it has one of its
// own (en_GB 2, es_ES 3, fr_CA 3, pt_PT 2, ...), else the language's default
// (1 for most). Chinese: zh_TW 1, zh_CN 2, zh_HK 3, zh_SG 4, zh_MO 5, anything
// else 0 (bare "zh" is 0x0004). Serbian is Cyrillic unless the modifier is
// "latin" (sr_RS 0x281A, sr_RS@latin 0x241A); Croatian and Bosnian share its
// primary identifier 26.
LangId LangIdFromLocale(std::string_view locale);

// The locale that names the message language: the first of `lc_all`,
// `lc_messages` and `lang` that is set and not empty (null means not set),
// translated by LangIdFromLocale. None set gives English (US).
LangId LangIdFromLocaleVariables(const char* lc_all, const char* lc_messages, const char* lang);

// LangIdFromLocaleVariables over the environment's LC_ALL, LC_MESSAGES, LANG.
LangId SystemLangId();

// The two builds of the language module. The account library keeps longer
// names in its extra-language list and does not count Slovak as Czech.
enum class LanguageBuild { kProgram, kAccountLibrary };

// Indexes of the built-in table (0 to kBuiltinLanguageCount - 1).
inline constexpr int kBuiltinLanguageCount = 21;

struct BuiltinLanguage {
  int index = 0;
  bool right_to_left = false;
  bool unknown = false;  // the primary language is not in the table
};

// The built-in table entry of a system language. A Chinese identifier below
// 0x400 or above 0x13FF gives index 0 without counting as unknown.
BuiltinLanguage LookupBuiltinLanguage(LangId id, LanguageBuild build);

// The language code of an index: "EN" for index 0, for index 10 (which has no
// code of its own) and for any index outside the table.
std::string_view CodeOfIndex(int index);

}  // namespace kex::language
