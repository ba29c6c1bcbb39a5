// The font that goes with a language: plain values, no windowing dependency.
// The numbers are those of the Windows LOGFONT fields, so a user interface can
// map them to its own font description.
//
// Thread-safety: values and pure functions; use them from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kex::language {

inline constexpr int kFontHeight = -12;  // negative: character height, not cell
inline constexpr int kFontWeightLight = 300;
inline constexpr int kFontWeightMedium = 500;
inline constexpr int kCharsetDefault = 1;
inline constexpr int kCharsetShiftJis = 128;
inline constexpr int kCharsetGb2312 = 134;
inline constexpr int kFontQualityDefault = 0;
inline constexpr int kFontPitchVariable = 2;
inline constexpr int kFontFamilyModern = 0x30;

// UTF-8 faces of the two Chinese fonts.
inline constexpr std::string_view kFaceSimplifiedChinese = "\xE5\xAE\x8B\xE4\xBD\x93";  // 宋体
inline constexpr std::string_view kFaceTraditionalChinese =
    "\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94";  // 新細明體

struct LanguageFont {
  std::string face = "Arial";
  int height = kFontHeight;
  int weight = kFontWeightMedium;
  int charset = kCharsetDefault;
  int quality = kFontQualityDefault;
  int pitch = kFontPitchVariable;
  int family = kFontFamilyModern;

  friend bool operator==(const LanguageFont&, const LanguageFont&) = default;
};

// The font of a language code: "SC" and "TC" take the Chinese faces, "JPN"
// "MS UI Gothic" light with the Shift-JIS set, "TAI" "Tahoma", any other code
// (compared exactly, case included) "Arial".
LanguageFont FontForCode(std::string_view code);

// A medium-weight font of `face` with the default character set.
LanguageFont FontWithFace(std::string_view face);

}  // namespace kex::language
