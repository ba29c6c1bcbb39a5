/*
 * Escapes values for LDAP search filters and for attribute values of DNs, and brings DNs returned
 * by the server into one form for comparing. Filter escaping turns selected bytes (or every byte)
 * into a backslash and two lower-case hex digits. DN escaping mostly puts a backslash before a
 * special character, with NUL in hex. NormalizeDn walks the DN once, tracking whether it is in a
 * type or a value and whether it is at the start of one, so it can drop the spaces around
 * separators and lower-case ASCII letters.
 */
#include "keyledger/directory/ldap_escape.h"

namespace kex::keyledger::directory {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, uint8_t byte) {
  out += '\\';
  // High nibble first: '*' (0x2a) becomes "\2a" and NUL becomes "\00".
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string EscapeFilterValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '*':
      case '(':
      case ')':
      case '\\':
      // NUL is a case label like the others, so a zero byte inside the string_view is escaped
      // rather than ending the value.
      case '\0':
        AppendHexEscape(out, static_cast<uint8_t>(c));
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EscapeFilterBytes(std::span<const uint8_t> bytes) {
  std::string out;
  // Each byte takes exactly three characters of output.
  out.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) AppendHexEscape(out, b);
  return out;
}

std::string EscapeDnValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case ',':
      case '+':
      case '"':
      case '\\':
      case '<':
      case '>':
      case ';':
      case '=':
        out += '\\';
        out += c;
        break;
      case '\0':
        AppendHexEscape(out, 0);
        break;
      case '#':
        // A '#' matters only as the first character, so one inside the value ("a#b") is copied
        // plain.
        if (i == 0) out += '\\';
        out += c;
        break;
      case ' ':
        if (i == 0 || i + 1 == value.size()) out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string NormalizeDn(std::string_view dn) {
  std::string out;
  out.reserve(dn.size());
  // Characters of `out` below this index came from an escape and are never
  // dropped as spaces.
  std::size_t kept = 0;
  bool in_value = false;   // after the '=' of the current attribute
  bool skipping = true;    // at the start of a type or a value: leading spaces go
  auto drop_trailing_spaces = [&] {
    while (out.size() > kept && out.back() == ' ') out.pop_back();
  };
  for (std::size_t i = 0; i < dn.size(); ++i) {
    const char c = dn[i];
    if (c == '\\') {
      out += '\\';
      if (i + 1 < dn.size()) out += AsciiLower(dn[++i]);
      kept = out.size();
      skipping = false;
      continue;
    }
    if (c == ' ' && skipping) continue;
    // Only the first '=' of an RDN separates type from value, so "cn=a=b" keeps its second '='. A
    // ',' or '+' separates only inside a value. Spaces before a separator are removed and spaces
    // after it are skipped, so "cn = A , ou=B" becomes "cn=a,ou=b".
    if ((c == '=' && !in_value) || ((c == ',' || c == '+') && in_value)) {
      drop_trailing_spaces();
      out += c;
      in_value = c == '=';
      skipping = true;
      continue;
    }
    out += AsciiLower(c);
    skipping = false;
  }
  // Removes the spaces at the very end of the DN. Escaped spaces stay because of `kept`.
  drop_trailing_spaces();
  return out;
}

}  // namespace kex::keyledger::directory
