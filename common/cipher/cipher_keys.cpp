#include "common/cipher/cipher_keys.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/file_util.h"
#include "platform/hex.h"
#include "platform/profile_file.h"

namespace kex {

namespace {

// The defaults are text: copied byte for byte, without a terminating NUL.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> Bytes(std::string_view text) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
  return out;
}

using namespace std::string_view_literals;
constexpr std::string_view kDefaultFrameKey = "Lanternfe(Q)8157"sv;
constexpr std::string_view kDefaultDirectoryKey = "Lanternfe(Q)8157\0\0\0\0Windmill\\Fox"sv;
constexpr std::string_view kDefaultBackupChain = "}{][;:/?.>,<~=+8642097531_-|!^*&"sv;
static_assert(kDefaultFrameKey.size() == CipherKeys::kFrameKeySize);
static_assert(kDefaultDirectoryKey.size() == CipherKeys::kDirectoryKeySize);
static_assert(kDefaultBackupChain.size() == CipherKeys::kBackupChainSize);

// What GetString returns for a missing key: no stored value holds a line break.
constexpr std::string_view kMissing = "\n";

std::string Printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof(buf), "0x%02x", u);
  return buf;
}

// Replaces `out` with the value of `name` when the file sets it.
Status ReadHex(const platform::ProfileFile& ini, std::string_view name,
               std::span<std::uint8_t> out) {
  const std::string value = ini.GetString(CipherKeys::kSection, name, kMissing);
  if (value == kMissing) return Status::Ok();
  const std::size_t digits = 2 * out.size();
  auto malformed = [&](const std::string& why) {
    return Status::InvalidArgument(ini.path().string() + ": [" +
                                   std::string(CipherKeys::kSection) + "] " + std::string(name) +
                                   " must be " + std::to_string(digits) +
                                   " hexadecimal digits (" + std::to_string(out.size()) +
                                   " bytes); " + why);
  };
  if (value.size() != digits) {
    return malformed("it has " + std::to_string(value.size()) + " characters");
  }
  std::array<std::uint8_t, CipherKeys::kDirectoryKeySize> bytes{};
  for (std::size_t i = 0; i < digits; i += 2) {
    const int hi = platform::HexDigitValue(value[i]);
    const int lo = platform::HexDigitValue(value[i + 1]);
    if (hi < 0 || lo < 0) {
      const std::size_t bad = hi < 0 ? i : i + 1;
      return malformed("character " + std::to_string(bad + 1) + " (" + Printable(value[bad]) +
                       ") is not a hexadecimal digit");
    }
    bytes[i / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  std::copy(bytes.begin(), bytes.begin() + out.size(), out.begin());
  return Status::Ok();
}

Result<BoundCipher> Make(std::span<const std::uint8_t> key, std::span<const std::uint8_t> chain,
                         std::size_t block_size, Rijndael::Mode mode) {
  Result<Rijndael> r = Rijndael::Create(key, chain, key.size(), block_size);
  if (!r.ok()) return r.status();
  return BoundCipher(std::move(r).value(), mode);
}

}  // namespace

CipherKeys::CipherKeys()
    : frame_key_(Bytes<kFrameKeySize>(kDefaultFrameKey)),
      directory_key_(Bytes<kDirectoryKeySize>(kDefaultDirectoryKey)),
      backup_chain_(Bytes<kBackupChainSize>(kDefaultBackupChain)) {}

Result<CipherKeys> CipherKeys::Load(const platform::DataRoot& root) {
  return LoadFile(root.Path(kFileName));
}

Result<CipherKeys> CipherKeys::LoadFile(const std::filesystem::path& path) {
  CipherKeys keys;
  // Falling back to the defaults is right only when there is no file; one
  // that cannot be read would silently give the wrong keys.
  Result<std::string> contents = platform::ReadFile(path);
  if (!contents.ok()) {
    if (contents.status().IsNotFound()) return keys;
    return contents.status();
  }
  const platform::ProfileFile ini(path);
  KEX_RETURN_IF_ERROR(ReadHex(ini, kFrameKeyName, keys.frame_key_));
  KEX_RETURN_IF_ERROR(ReadHex(ini, kDirectoryKeyName, keys.directory_key_));
  KEX_RETURN_IF_ERROR(ReadHex(ini, kBackupChainName, keys.backup_chain_));
  return keys;
}

Result<BoundCipher> CipherKeys::MakeFrameCipher() const {
  return Make(frame_key_, {}, 16, Rijndael::Mode::kEcb);
}

Result<BoundCipher> CipherKeys::MakeRegistryRecordCipher() const {
  return Make(frame_key_, {}, 16, Rijndael::Mode::kCbc);
}

Result<BoundCipher> CipherKeys::MakeDirectoryCipher() const {
  return Make(directory_key_, {}, 32, Rijndael::Mode::kEcb);
}

Result<BoundCipher> CipherKeys::MakeBackupCipher() const {
  return Make(directory_key_, backup_chain_, 32, Rijndael::Mode::kCbc);
}

}  // namespace kex
