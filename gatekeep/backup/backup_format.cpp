#include "gatekeep/backup/backup_format.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace kex::gatekeep {

BackupFileHeader MakeBackupHeader(const platform::SystemTime& now, uint32_t directory_size,
                                  uint32_t account_size) {
  BackupFileHeader h;
  std::memset(&h, 0, sizeof h);
  h.time1 = now;
  h.time2 = now;
  h.time3 = now;
  h.time4 = now;
  platform::text::CopyToField(h.signature, kBackupSignature);
  h.version = kBackupVersion;
  h.directorySize = directory_size;
  h.accountSize = account_size;
  return h;
}

std::vector<uint8_t> BuildPlainBackup(const BackupFileHeader& header, std::span<const uint8_t> directory,
                                      std::span<const uint8_t> accounts) {
  const auto* head = reinterpret_cast<const uint8_t*>(&header);
  std::vector<uint8_t> out;
  const std::size_t length = sizeof header + directory.size() + accounts.size();
  const std::size_t rest = length % kBackupGranule;
  const std::size_t n = rest == 0 ? 0 : kBackupGranule - rest;
  out.reserve(length + n);
  out.insert(out.end(), head, head + sizeof header);
  out.insert(out.end(), directory.begin(), directory.end());
  out.insert(out.end(), accounts.begin(), accounts.end());
  if (n == 0) return out;
  if (accounts.size() > n) {
    out.insert(out.end(), accounts.begin(), accounts.begin() + static_cast<std::ptrdiff_t>(n));
  } else if (directory.size() > n) {
    out.insert(out.end(), directory.begin(), directory.begin() + static_cast<std::ptrdiff_t>(n));
  } else {
    for (std::size_t left = n; left > 0;) {
      const std::size_t take = std::min(left, sizeof header);
      out.insert(out.end(), head, head + take);
      left -= take;
    }
  }
  return out;
}

ParsedBackup ParsePlainBackup(std::span<const uint8_t> plain) {
  ParsedBackup parsed;
  if (plain.size() < sizeof(BackupFileHeader)) {
    parsed.error = kBackupTooShort;
    return parsed;
  }
  BackupFileHeader h;
  std::memcpy(&h, plain.data(), sizeof h);
  if (!platform::text::EqualsIgnoreCase(platform::text::FieldView(h.signature), kBackupSignature)) {
    parsed.error = kBackupBadSignature;
    return parsed;
  }
  if (h.version > kBackupVersion) {
    parsed.error = kBackupVersionTooNew;
    return parsed;
  }
  // 64-bit sums: two 32-bit sizes cannot overflow them.
  const uint64_t needed = uint64_t{sizeof h} + h.directorySize + h.accountSize;
  if (plain.size() < needed) {
    parsed.error = kBackupTruncated;
    return parsed;
  }
  parsed.parts.directory = plain.subspan(sizeof h, h.directorySize);
  parsed.parts.accounts = plain.subspan(sizeof h + h.directorySize, h.accountSize);
  return parsed;
}

}  // namespace kex::gatekeep
