#include "keyledger/api/option_text.h"

namespace kex::keyledger {

std::string FormatWithId(std::string_view format, std::string_view id) {
  std::string out;
  out.reserve(format.size() + id.size());
  bool used = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char ch = format[i];
    if (ch == '%' && i + 1 < format.size()) {
      const char next = format[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next == 's' && !used) {
        out.append(id);
        used = true;
        ++i;
        continue;
      }
    }
    out += ch;
  }
  return out;
}

}  // namespace kex::keyledger
