// A small writer of one-line JSON objects for the gatekeep tools.
//
// Texts that are not valid UTF-8 (names and hints come from the server as
// bytes) are written byte by byte, each byte above 0x7F as the character of
// the same number.
//
// Thread-safety: plain values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kex::tools {

// `s` as a quoted JSON string.
std::string JsonQuote(std::string_view s);

class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view value);
  JsonObject& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
  JsonObject& Add(std::string_view key, int64_t value);
  JsonObject& Add(std::string_view key, int32_t value) { return Add(key, static_cast<int64_t>(value)); }
  JsonObject& Add(std::string_view key, uint32_t value) { return Add(key, static_cast<int64_t>(value)); }
  JsonObject& Add(std::string_view key, double value);
  JsonObject& Add(std::string_view key, bool value);
  // `json` must already be a JSON value (an array or object written here).
  JsonObject& AddRaw(std::string_view key, std::string_view json);
  std::string str() const { return "{" + body_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string body_;
};

class JsonArray {
 public:
  JsonArray& Push(std::string_view json);  // a JSON value as text
  JsonArray& Push(const JsonObject& object) { return Push(object.str()); }
  std::string str() const { return "[" + body_ + "]"; }

 private:
  std::string body_;
};

// "0x" followed by `digits` lower-case hexadecimal digits.
std::string HexNumber(uint64_t value, int digits);

}  // namespace kex::tools
