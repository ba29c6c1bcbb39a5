#include "platform/text.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace kex::platform::text {
namespace {

// A decoded unit: a Unicode code point, or for a byte outside any valid UTF-8
// sequence, kRawByte + the byte (never folded, never equal to a code point).
constexpr char32_t kRawByte = 0x200000;

struct Decoded {
  char32_t unit;
  std::size_t length;  // bytes consumed, >= 1
};

Decoded DecodeAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return {kRawByte + b0, 1};
  if (i + len > s.size()) return {kRawByte + b0, 1};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {kRawByte + b0, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kRawByte + b0, 1};
  return {cp, len};
}

void Encode(char32_t cp, std::string& out) {
  if (cp >= kRawByte) {
    out.push_back(static_cast<char>(cp - kRawByte));
  } else if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The Unicode case tables of the C library's UTF-8 locale; independent of the
// process locale. Null when the C library has no such locale (ASCII only then).
locale_t Utf8Locale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) {
      l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    }
    return l;
  }();
  return loc;
}

enum class Case { kLower, kUpper };

char32_t MapCase(char32_t u, Case c) {
  if (u >= kRawByte) return u;
  if (u < 0x80) {
    if (c == Case::kLower && u >= 'A' && u <= 'Z') return u + 32;
    if (c == Case::kUpper && u >= 'a' && u <= 'z') return u - 32;
    return u;
  }
  locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(nullptr)) return u;
  const wint_t w = static_cast<wint_t>(u);
  const wint_t m = c == Case::kLower ? towlower_l(w, loc) : towupper_l(w, loc);
  return static_cast<char32_t>(m);
}

std::string MapString(std::string_view s, Case c) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = DecodeAt(s, i);
    Encode(MapCase(d.unit, c), out);
    i += d.length;
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = DecodeAt(s, i);
    if (d.unit >= kRawByte) return false;
    i += d.length;
  }
  return true;
}

std::string ToLower(std::string_view s) { return MapString(s, Case::kLower); }
std::string ToUpper(std::string_view s) { return MapString(s, Case::kUpper); }

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const Decoded da = DecodeAt(a, i);
    const Decoded db = DecodeAt(b, j);
    const char32_t fa = MapCase(da.unit, Case::kLower);
    const char32_t fb = MapCase(db.unit, Case::kLower);
    if (fa != fb) return fa < fb ? -1 : 1;
    i += da.length;
    j += db.length;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string_view FieldView(const char* field, std::size_t size) {
  const void* nul = std::memchr(field, '\0', size);
  const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
  return std::string_view(field, len);
}

std::string SubstituteArgs(std::string_view format, std::initializer_list<std::string_view> args,
                           bool keep_surplus) {
  std::string out;
  out.reserve(format.size() + 64);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && (next != args.end() || !keep_surplus)) {
        if (next != args.end()) out.append(*next++);
        ++i;
        continue;
      }
    }
    out.push_back(format[i]);
  }
  return out;
}

std::string_view Truncate(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = DecodeAt(s, i);
    if (i + d.length > max_bytes) break;
    i += d.length;
    end = i;
  }
  return s.substr(0, end);
}

std::size_t CopyToField(char* field, std::size_t size, std::string_view src) {
  if (size == 0) return 0;
  const std::string_view cut = Truncate(src, size - 1);
  std::memcpy(field, cut.data(), cut.size());
  std::memset(field + cut.size(), 0, size - cut.size());
  return cut.size();
}

}  // namespace kex::platform::text
