/*
 * Builds one-line JSON text by string concatenation. JsonQuote escapes strings. JsonObject and
 * JsonArray gather comma-separated members in body_ and add the braces or brackets only in str(),
 * and HexNumber formats fixed-width hexadecimal.
 */
#include "tools/gatekeep-client/json_writer.h"

#include <cstdio>

#include "platform/text.h"

namespace kex::tools {

std::string JsonQuote(std::string_view s) {
  const bool utf8 = platform::text::IsValidUtf8(s);
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || (u >= 0x80 && !utf8)) {
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void JsonObject::Key(std::string_view key) {
  if (!body_.empty()) body_ += ',';
  body_ += JsonQuote(key);
  body_ += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
  Key(key);
  body_ += JsonQuote(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, int64_t value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, double value) {
  Key(key);
  char buf[32];
  // Always three decimals: 1.5 is written 1.500.
  std::snprintf(buf, sizeof buf, "%.3f", value);
  body_ += buf;
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
  Key(key);
  body_ += json;
  return *this;
}

JsonArray& JsonArray::Push(std::string_view json) {
  if (!body_.empty()) body_ += ',';
  body_ += json;
  return *this;
}

std::string HexNumber(uint64_t value, int digits) {
  char buf[24];
  // digits is a minimum width: 0xF0F0 with 16 gives 0x000000000000f0f0, and a longer value is not
  // cut.
  std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace kex::tools
