#include "common/language/language_font.h"

namespace kex::language {

namespace {

LanguageFont MakeFont(std::string_view face, int weight, int charset) {
  LanguageFont font;
  font.face = std::string(face);
  font.weight = weight;
  font.charset = charset;
  return font;
}

}  // namespace

LanguageFont FontForCode(std::string_view code) {
  if (code == "SC") return MakeFont(kFaceSimplifiedChinese, kFontWeightMedium, kCharsetGb2312);
  if (code == "TC") return MakeFont(kFaceTraditionalChinese, kFontWeightMedium, kCharsetDefault);
  if (code == "JPN") return MakeFont("MS UI Gothic", kFontWeightLight, kCharsetShiftJis);
  if (code == "TAI") return MakeFont("Tahoma", kFontWeightMedium, kCharsetDefault);
  return MakeFont("Arial", kFontWeightMedium, kCharsetDefault);
}

LanguageFont FontWithFace(std::string_view face) {
  return MakeFont(face, kFontWeightMedium, kCharsetDefault);
}

}  // namespace kex::language
