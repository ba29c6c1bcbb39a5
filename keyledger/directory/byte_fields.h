// Little-endian integers and NUL-terminated texts at fixed offsets of the
// settings values. Internal to the directory library.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kex::keyledger::directory::bytes {

inline void PutU16(std::string& out, std::size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

inline void PutU32(std::string& out, std::size_t at, uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void PutI32(std::string& out, std::size_t at, int32_t v) { PutU32(out, at, static_cast<uint32_t>(v)); }

inline uint16_t GetU16(std::string_view in, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) | static_cast<uint8_t>(in[at + 1]) << 8);
}

inline uint32_t GetU32(std::string_view in, std::size_t at) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
  return v;
}

inline int32_t GetI32(std::string_view in, std::size_t at) { return static_cast<int32_t>(GetU32(in, at)); }

// REQUIRES: the text is shorter than its field (the caller validated it);
// the rest of the field is left as it is (zero in a fresh value).
inline void PutText(std::string& out, std::size_t at, std::string_view text) {
  std::memcpy(out.data() + at, text.data(), text.size());
}

// The text of a field: up to its first NUL, or all of it.
inline std::string GetText(std::string_view in, std::size_t at, std::size_t size) {
  std::string_view field = in.substr(at, size);
  return std::string(field.substr(0, field.find('\0')));
}

// A SYSTEMTIME: eight little-endian u16s.
inline constexpr std::size_t kSystemTimeSize = 16;

inline void PutSystemTime(std::string& out, std::size_t at, const platform::SystemTime& t) {
  const uint16_t f[8] = {t.year, t.month, t.day_of_week, t.day, t.hour, t.minute, t.second, t.milliseconds};
  for (std::size_t i = 0; i < 8; ++i) PutU16(out, at + 2 * i, f[i]);
}

inline platform::SystemTime GetSystemTime(std::string_view in, std::size_t at) {
  platform::SystemTime t{};
  t.year = GetU16(in, at);
  t.month = GetU16(in, at + 2);
  t.day_of_week = GetU16(in, at + 4);
  t.day = GetU16(in, at + 6);
  t.hour = GetU16(in, at + 8);
  t.minute = GetU16(in, at + 10);
  t.second = GetU16(in, at + 12);
  t.milliseconds = GetU16(in, at + 14);
  return t;
}

}  // namespace kex::keyledger::directory::bytes
