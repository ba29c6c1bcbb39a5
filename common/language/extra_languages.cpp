#include "common/language/extra_languages.h"

#include <charconv>
#include <string_view>

#include <pugixml.hpp>

#include "platform/text.h"

namespace kex::language {

namespace {

// Like atoi: blanks, an optional sign, decimal digits; the rest is ignored.
int ParseDecimal(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  int value = 0;
  std::from_chars(s.data() + i, s.data() + s.size(), value);
  return value;
}

std::string Cut(std::string_view s, std::size_t max_bytes) {
  return std::string(platform::text::Truncate(s, max_bytes));
}

}  // namespace

std::vector<ExtraLanguage> ReadExtraLanguages(const pugi::xml_node& list, LanguageBuild build) {
  const std::size_t name_bytes = build == LanguageBuild::kAccountLibrary
                                     ? kExtraNameBytesAccountLibrary
                                     : kExtraNameBytes;
  std::vector<ExtraLanguage> entries;
  if (!list) return entries;
  for (std::size_t n = 1; n <= kMaxExtraLanguages; ++n) {
    const std::string suffix = std::to_string(n);
    const pugi::xml_node name = list.child(("LAN_NAME_" + suffix).c_str());
    const pugi::xml_node primary = list.child(("LAN_OS_PRIID_" + suffix).c_str());
    const pugi::xml_node sub = list.child(("LAN_OS_SUBID_" + suffix).c_str());
    const pugi::xml_node code = list.child(("LAN_XMLID_" + suffix).c_str());
    const pugi::xml_node face = list.child(("LAN_FONT_" + suffix).c_str());
    const pugi::xml_node rtl = list.child(("LAN_RIGHTLEFT_" + suffix).c_str());
    if (!name || !primary || !sub || !code || !face || !rtl) break;

    ExtraLanguage entry;
    entry.name = Cut(name.text().get(), name_bytes);
    entry.primary = ParseDecimal(primary.text().get());
    entry.sub = ParseDecimal(sub.text().get());
    entry.code = Cut(code.text().get(), kExtraCodeBytes);
    entry.face = Cut(face.text().get(), kExtraFaceBytes);
    entry.right_to_left = ParseDecimal(rtl.text().get()) != 0;
    entries.push_back(std::move(entry));
  }
  return entries;
}

const ExtraLanguage* MatchExtraLanguage(const std::vector<ExtraLanguage>& list, LangId system) {
  for (const ExtraLanguage& entry : list) {
    if (entry.primary == PrimaryLangId(system) &&
        (entry.sub == 0 || entry.sub == SubLangId(system))) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace kex::language
