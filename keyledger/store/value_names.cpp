#include "keyledger/store/value_names.h"

#include <cstdio>

#include "platform/text.h"

namespace kex::keyledger {
namespace {

constexpr std::string_view kPrefix = "default-";
constexpr int kLastKeySet = 6;

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && platform::text::EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// "8.3.0.0" or "8.3.1.0".
std::string SchemeText(StorageVersion version, bool per_key_set) {
  return std::string(VersionText(version)) + (per_key_set ? ".1.0" : ".0.0");
}

// The name of a chunk without its number: "default-8.3.1.0-003-".
std::string ChunkPrefix(StorageVersion version, int key_set) {
  std::string prefix = std::string(kPrefix) + SchemeText(version, key_set != 0) + "-";
  if (key_set == kLastKeySet) {
    prefix += "Fra-";
  } else if (key_set != 0) {
    char digits[8];
    std::snprintf(digits, sizeof(digits), "%03d-", key_set);
    prefix += digits;
  }
  return prefix;
}

// The seven characters after "default-", when the name has them.
std::optional<std::string_view> SchemeOf(std::string_view name) {
  if (!StartsWithIgnoreCase(name, kPrefix) || name.size() < kPrefix.size() + 7) return std::nullopt;
  return name.substr(kPrefix.size(), 7);
}

}  // namespace

std::string_view VersionText(StorageVersion version) {
  switch (version) {
    case StorageVersion::k83: return "8.3";
    case StorageVersion::k80: return "8.0";
    case StorageVersion::k71: return "7.1";
    case StorageVersion::k61: return "6.1";
    case StorageVersion::k52: return "5.2";
  }
  return "";
}

Result<std::string> ChunkValueName(StorageVersion version, int key_set, int chunk) {
  if (key_set < 0 || key_set > kLastKeySet) {
    return Status::InvalidArgument("key set " + std::to_string(key_set) + " is outside 0-6");
  }
  if (chunk < 0) return Status::InvalidArgument("negative chunk number");
  return ChunkPrefix(version, key_set) + std::to_string(chunk);
}

std::optional<int> ParseChunkNumber(std::string_view name, StorageVersion version, int key_set) {
  if (key_set < 0 || key_set > kLastKeySet) return std::nullopt;
  const std::string prefix = ChunkPrefix(version, key_set);
  if (!StartsWithIgnoreCase(name, prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // A chunk number has at most five digits (the count of further chunks is a u16).
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool HasVersion(const std::vector<std::string>& names, StorageVersion version) {
  const std::string plain = SchemeText(version, false);
  const std::string keyed = SchemeText(version, true);
  for (const std::string& name : names) {
    const std::optional<std::string_view> scheme = SchemeOf(name);
    if (scheme && (platform::text::EqualsIgnoreCase(*scheme, plain) ||
                   platform::text::EqualsIgnoreCase(*scheme, keyed))) {
      return true;
    }
  }
  return false;
}

StorageVersion DetectStoredVersion(const std::vector<std::string>& names) {
  if (names.empty() || HasVersion(names, StorageVersion::k83)) return StorageVersion::k83;
  if (HasVersion(names, StorageVersion::k80)) return StorageVersion::k80;
  if (HasVersion(names, StorageVersion::k71)) return StorageVersion::k71;
  if (HasVersion(names, StorageVersion::k61)) return StorageVersion::k61;
  return StorageVersion::k52;
}

}  // namespace kex::keyledger
