#include "common/language/language_ids.h"

#include <array>
#include <cstdlib>
#include <string>

namespace kex::language {

namespace {

// Windows primary language identifiers used by the built-in table.
constexpr int kArabic = 0x01;
constexpr int kChinese = 0x04;
constexpr int kCzech = 0x05;
constexpr int kDanish = 0x06;
constexpr int kGerman = 0x07;
constexpr int kEnglish = 0x09;
constexpr int kSpanish = 0x0A;
constexpr int kFrench = 0x0C;
constexpr int kHebrew = 0x0D;
constexpr int kHungarian = 0x0E;
constexpr int kItalian = 0x10;
constexpr int kJapanese = 0x11;
constexpr int kKorean = 0x12;
constexpr int kDutch = 0x13;
constexpr int kPolish = 0x15;
constexpr int kPortuguese = 0x16;
constexpr int kRussian = 0x19;
constexpr int kSerbianCroatian = 0x1A;
constexpr int kSlovak = 0x1B;
constexpr int kThai = 0x1E;
constexpr int kPersian = 0x29;

struct LocaleLanguage {
  std::string_view iso;  // ISO 639 code as used in locale names
  int primary;
  int default_sub;
};

// Languages of the locale names, with their Windows primary identifiers.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"af", 0x36, 1}, {"am", 0x5E, 1}, {"ar", kArabic, 1}, {"as", 0x4D, 1},
    {"az", 0x2C, 1}, {"be", 0x23, 1}, {"bg", 0x02, 1}, {"bn", 0x45, 1},
    {"bo", 0x51, 1}, {"br", 0x7E, 1}, {"bs", kSerbianCroatian, 5}, {"ca", 0x03, 1},
    {"co", 0x83, 1}, {"cs", kCzech, 1}, {"cy", 0x52, 1}, {"da", kDanish, 1},
    {"de", kGerman, 1}, {"dv", 0x65, 1}, {"el", 0x08, 1}, {"en", kEnglish, 1},
    {"es", kSpanish, 1}, {"et", 0x25, 1}, {"eu", 0x2D, 1}, {"fa", kPersian, 1},
    {"fi", 0x0B, 1}, {"fil", 0x64, 1}, {"fo", 0x38, 1}, {"fr", kFrench, 1},
    {"fy", 0x62, 1}, {"ga", 0x3C, 2}, {"gd", 0x91, 1}, {"gl", 0x56, 1},
    {"gu", 0x47, 1}, {"ha", 0x68, 1}, {"he", kHebrew, 1}, {"hi", 0x39, 1},
    {"hr", kSerbianCroatian, 1}, {"hu", kHungarian, 1}, {"hy", 0x2B, 1}, {"id", 0x21, 1},
    {"ig", 0x70, 1}, {"is", 0x0F, 1}, {"it", kItalian, 1}, {"iw", kHebrew, 1},
    {"ja", kJapanese, 1}, {"ka", 0x37, 1}, {"kk", 0x3F, 1}, {"km", 0x53, 1},
    {"kn", 0x4B, 1}, {"ko", kKorean, 1}, {"kok", 0x57, 1}, {"ky", 0x40, 1},
    {"lb", 0x6E, 1}, {"lo", 0x54, 1}, {"lt", 0x27, 1}, {"lv", 0x26, 1},
    {"mi", 0x81, 1}, {"mk", 0x2F, 1}, {"ml", 0x4C, 1}, {"mn", 0x50, 1},
    {"mr", 0x4E, 1}, {"ms", 0x3E, 1}, {"mt", 0x3A, 1}, {"nb", 0x14, 1},
    {"ne", 0x61, 1}, {"nl", kDutch, 1}, {"nn", 0x14, 2}, {"no", 0x14, 1},
    {"oc", 0x82, 1}, {"or", 0x48, 1}, {"pa", 0x46, 1}, {"pl", kPolish, 1},
    {"ps", 0x63, 1}, {"pt", kPortuguese, 1}, {"ro", 0x18, 1}, {"ru", kRussian, 1},
    {"sa", 0x4F, 1}, {"si", 0x5B, 1}, {"sk", kSlovak, 1}, {"sl", 0x24, 1},
    {"sq", 0x1C, 1}, {"sr", kSerbianCroatian, 10}, {"sv", 0x1D, 1}, {"sw", 0x41, 1},
    {"ta", 0x49, 1}, {"te", 0x4A, 1}, {"tg", 0x28, 1}, {"th", kThai, 1},
    {"tk", 0x42, 1}, {"tl", 0x64, 1}, {"tr", 0x1F, 1}, {"tt", 0x44, 1},
    {"uk", 0x22, 1}, {"ur", 0x20, 1}, {"uz", 0x43, 1}, {"vi", 0x2A, 1},
    {"xh", 0x34, 1}, {"yo", 0x6A, 1}, {"zh", kChinese, 0}, {"zu", 0x35, 1},
};

struct TerritoryVariant {
  std::string_view iso;
  std::string_view territory;
  std::string_view modifier;  // empty: any modifier
  int sub;
};

// Territories (and scripts) with a sub-language of their own.
constexpr TerritoryVariant kTerritoryVariants[] = {
    {"ar", "IQ", "", 2}, {"ar", "EG", "", 3}, {"ar", "LY", "", 4}, {"ar", "DZ", "", 5},
    {"ar", "MA", "", 6}, {"ar", "TN", "", 7}, {"ar", "OM", "", 8}, {"ar", "YE", "", 9},
    {"ar", "SY", "", 10}, {"ar", "JO", "", 11}, {"ar", "LB", "", 12}, {"ar", "KW", "", 13},
    {"ar", "AE", "", 14}, {"ar", "BH", "", 15}, {"ar", "QA", "", 16},
    {"bn", "BD", "", 2}, {"de", "CH", "", 2}, {"de", "AT", "", 3}, {"de", "LU", "", 4},
    {"de", "LI", "", 5},
    {"en", "GB", "", 2}, {"en", "AU", "", 3}, {"en", "CA", "", 4}, {"en", "NZ", "", 5},
    {"en", "IE", "", 6}, {"en", "ZA", "", 7}, {"en", "JM", "", 8}, {"en", "BZ", "", 10},
    {"en", "TT", "", 11}, {"en", "ZW", "", 12}, {"en", "PH", "", 13}, {"en", "IN", "", 16},
    {"en", "MY", "", 17}, {"en", "SG", "", 18},
    {"es", "MX", "", 2}, {"es", "ES", "", 3}, {"es", "GT", "", 4}, {"es", "CR", "", 5},
    {"es", "PA", "", 6}, {"es", "DO", "", 7}, {"es", "VE", "", 8}, {"es", "CO", "", 9},
    {"es", "PE", "", 10}, {"es", "AR", "", 11}, {"es", "EC", "", 12}, {"es", "CL", "", 13},
    {"es", "UY", "", 14}, {"es", "PY", "", 15}, {"es", "BO", "", 16}, {"es", "SV", "", 17},
    {"es", "HN", "", 18}, {"es", "NI", "", 19}, {"es", "PR", "", 20}, {"es", "US", "", 21},
    {"fr", "BE", "", 2}, {"fr", "CA", "", 3}, {"fr", "CH", "", 4}, {"fr", "LU", "", 5},
    {"fr", "MC", "", 6},
    {"it", "CH", "", 2}, {"ms", "BN", "", 2}, {"ne", "IN", "", 2}, {"nl", "BE", "", 2},
    {"pt", "PT", "", 2}, {"sv", "FI", "", 2}, {"ta", "LK", "", 2}, {"ur", "IN", "", 2},
    {"az", "", "cyrillic", 2}, {"uz", "", "cyrillic", 2}, {"bs", "", "cyrillic", 8},
    {"hr", "BA", "", 4},
    {"sr", "BA", "latin", 6}, {"sr", "BA", "", 7}, {"sr", "ME", "latin", 11},
    {"sr", "ME", "", 12}, {"sr", "", "latin", 9},
    {"zh", "TW", "", 1}, {"zh", "CN", "", 2}, {"zh", "HK", "", 3}, {"zh", "SG", "", 4},
    {"zh", "MO", "", 5},
};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Parts of "language[_territory][.codeset][@modifier]".
struct LocaleParts {
  std::string language;   // lower case
  std::string territory;  // upper case
  std::string modifier;   // lower case
};

LocaleParts SplitLocale(std::string_view locale) {
  LocaleParts parts;
  std::string_view rest = locale;
  if (const auto at = rest.find('@'); at != std::string_view::npos) {
    for (char c : rest.substr(at + 1)) parts.modifier += AsciiLower(c);
    rest = rest.substr(0, at);
  }
  rest = rest.substr(0, rest.find('.'));
  const auto sep = rest.find_first_of("_-");
  for (char c : rest.substr(0, sep)) parts.language += AsciiLower(c);
  if (sep != std::string_view::npos) {
    for (char c : rest.substr(sep + 1)) parts.territory += AsciiUpper(c);
  }
  return parts;
}

bool IsPosixLocale(std::string_view locale) {
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  return name.empty() || name == "C" || name == "POSIX";
}

}  // namespace

LangId LangIdFromLocale(std::string_view locale) {
  if (IsPosixLocale(locale)) return kLangIdEnglishUs;
  const LocaleParts parts = SplitLocale(locale);
  for (const LocaleLanguage& lang : kLocaleLanguages) {
    if (lang.iso != parts.language) continue;
    int sub = lang.default_sub;
    // The first variant whose territory and modifier both fit; an empty
    // territory or modifier in the table fits any.
    for (const TerritoryVariant& v : kTerritoryVariants) {
      if (v.iso == parts.language && (v.territory.empty() || v.territory == parts.territory) &&
          (v.modifier.empty() || v.modifier == parts.modifier)) {
        sub = v.sub;
        break;
      }
    }
    return MakeLangId(lang.primary, sub);
  }
  return kLangIdEnglishUs;
}

LangId LangIdFromLocaleVariables(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value != nullptr && *value != '\0') return LangIdFromLocale(value);
  }
  return kLangIdEnglishUs;
}

LangId SystemLangId() {
  return LangIdFromLocaleVariables(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                   std::getenv("LANG"));
}

BuiltinLanguage LookupBuiltinLanguage(LangId id, LanguageBuild build) {
  struct Row {
    int primary;
    int index;
    bool right_to_left;
  };
  static constexpr Row kRows[] = {
      {kFrench, 3, false},     {kGerman, 4, false},     {kJapanese, 5, false},
      {kPolish, 6, false},     {kPortuguese, 7, false}, {kRussian, 8, false},
      {kSpanish, 9, false},    {kKorean, 10, false},    {kArabic, 11, true},
      {kHebrew, 12, true},     {kHungarian, 13, false}, {kItalian, 14, false},
      {kCzech, 15, false},     {kDanish, 16, false},    {kThai, 17, false},
      {kDutch, 18, false},     {kSerbianCroatian, 19, false}, {kPersian, 20, true},
  };
  const int primary = PrimaryLangId(id);
  if (primary == kChinese) {
    if (id < 0x400 || id > 0x13FF) return {};
    const int sub = SubLangId(id);
    return {(sub == 2 || sub == 4) ? 1 : 2, false, false};
  }
  if (primary == kSlovak && build == LanguageBuild::kProgram) return {15, false, false};
  for (const Row& row : kRows) {
    if (row.primary == primary) return {row.index, row.right_to_left, false};
  }
  return {0, false, true};
}

std::string_view CodeOfIndex(int index) {
  static constexpr std::array<std::string_view, kBuiltinLanguageCount> kCodes = {
      "EN",  "SC",  "TC",  "FRA", "GEM", "JPN", "POL", "PTU", "RUS", "SPN", "EN",
      "ARB", "HEB", "HUN", "ITA", "CZH", "DAN", "TAI", "NLD", "SRL", "PRS"};
  if (index < 0 || index >= kBuiltinLanguageCount) return "EN";
  return kCodes[static_cast<std::size_t>(index)];
}

}  // namespace kex::language
