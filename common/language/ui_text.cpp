#include "common/language/ui_text.h"

#include <cctype>

namespace kex::language {

std::string Text(const TextLookup& lookup, const UiText& def) {
  if (!def.key.empty() && lookup) {
    std::string text = lookup(def.key);
    if (!text.empty()) return text;
  }
  return std::string(def.text);
}

std::string FillText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // A placeholder: '%', optional width or precision such as "3" or ".2",
    // then s, d, u or f.
    std::size_t j = i + 1;
    while (j < format.size() && (format[j] == '.' || std::isdigit(static_cast<unsigned char>(format[j])))) ++j;
    if (j < format.size() && (format[j] == 's' || format[j] == 'd' || format[j] == 'u' || format[j] == 'f')) {
      if (next != args.end()) out += *next++;
      i = j;
      continue;
    }
    out += c;
  }
  return out;
}

std::string Text(const TextLookup& lookup, const UiText& def, std::initializer_list<std::string_view> args) {
  return FillText(Text(lookup, def), args);
}

}  // namespace kex::language
