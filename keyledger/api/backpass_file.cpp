#include "keyledger/api/backpass_file.h"

#include <array>
#include <algorithm>

namespace kex::keyledger {
namespace {

constexpr std::size_t kMaskAt = 3;
constexpr std::size_t kRevisionAt[4] = {4, 6, 8, 10};  // most significant first
constexpr std::size_t kUninstallAt = 14;
constexpr std::size_t kSizeAt[4] = {16, 21, 18, 23};  // bits 24-31, 16-23, 8-15, 0-7
constexpr std::size_t kZeroAt[4] = {25, 27, 29, 31};

}  // namespace

void ScrambleBackPassHeader(std::span<uint8_t, kBackPassHeaderSize> header) {
  const uint8_t s = header[kMaskAt];
  for (std::size_t i = 4; i + 1 < kBackPassHeaderSize; i += 2) {
    const uint8_t a = header[i];
    const uint8_t b = header[i + 1];
    header[i] = static_cast<uint8_t>((a & ~s) | (b & s));
    header[i + 1] = static_cast<uint8_t>((b & ~s) | (a & s));
  }
}

void WriteBackPassHeader(std::span<uint8_t, kBackPassHeaderSize> header, uint32_t container_size,
                         bool uninstall_allowed) {
  for (int i = 0; i < 4; ++i) {
    header[kRevisionAt[i]] = static_cast<uint8_t>(kRevisionClassCurrent >> (24 - 8 * i));
    header[kSizeAt[i]] = static_cast<uint8_t>(container_size >> (24 - 8 * i));
    header[kZeroAt[i]] = 0;
  }
  header[kUninstallAt] = uninstall_allowed ? 1 : 0;
  ScrambleBackPassHeader(header);
}

BackPassHeader ReadBackPassHeader(std::span<const uint8_t, kBackPassHeaderSize> header) {
  std::array<uint8_t, kBackPassHeaderSize> plain;
  std::copy(header.begin(), header.end(), plain.begin());
  ScrambleBackPassHeader(plain);
  BackPassHeader out;
  for (int i = 0; i < 4; ++i) {
    out.revision_class = (out.revision_class << 8) | plain[kRevisionAt[i]];
    out.container_size = (out.container_size << 8) | plain[kSizeAt[i]];
  }
  out.uninstall_allowed = plain[kUninstallAt] == 1;
  return out;
}

}  // namespace kex::keyledger
