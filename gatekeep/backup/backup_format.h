// The plain (not yet enciphered) layout of the server's account backup file
// ".asb": a 128-byte header, the directory part (the data file's bytes as
// they lie on disk), the account part (the account library's bytes), then
// filler up to a multiple of 1024 bytes.
//
// Everything here works on bytes in memory; reading, writing and the cipher
// belong to ServerBackup (server_backup.h).
//
// Thread-safety: free functions without shared state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/status.h"

namespace kex::gatekeep {

static_assert(std::endian::native == std::endian::little, "the backup file is little-endian");

inline constexpr std::string_view kBackupSignature = "Authentication Backup File";
inline constexpr uint32_t kBackupVersion = 1;
// The plain file's length is a multiple of this.
inline constexpr std::size_t kBackupGranule = 1024;
// The cipher's block size; an enciphered file is a whole number of blocks.
inline constexpr std::size_t kBackupCipherBlock = 32;

#pragma pack(push, 1)
struct BackupFileHeader {
  platform::SystemTime time1;  // local time of the export
  platform::SystemTime time2;  // the same
  char signature[32];          // kBackupSignature, NUL-padded
  uint32_t version;            // kBackupVersion
  uint32_t directorySize;      // bytes of the directory part
  uint32_t accountSize;        // bytes of the account part
  uint32_t reserved1;          // 0
  uint8_t reserved2[16];       // 0
  platform::SystemTime time3;  // the same
  platform::SystemTime time4;  // the same
};
#pragma pack(pop)
static_assert(sizeof(BackupFileHeader) == 128);
static_assert(offsetof(BackupFileHeader, signature) == 32 && offsetof(BackupFileHeader, version) == 64 &&
              offsetof(BackupFileHeader, directorySize) == 68 && offsetof(BackupFileHeader, accountSize) == 72 &&
              offsetof(BackupFileHeader, time3) == 96 && offsetof(BackupFileHeader, time4) == 112);

// The header of a new backup: all four times `now`, the signature, version 1
// and both sizes; every other byte 0.
BackupFileHeader MakeBackupHeader(const platform::SystemTime& now, uint32_t directory_size,
                                  uint32_t account_size);

// The plain file: `header`, `directory`, `accounts`, then the filler.
// REQUIRES: header.directorySize == directory.size() and
//           header.accountSize == accounts.size().
//
// The filler. When the length is not a multiple of 1024, n = 1024 - (length
// mod 1024) bytes are appended: the first n bytes of the account part when
// it is longer than n; otherwise the first n bytes of the directory part when
// that is longer than n; otherwise the header repeated (and cut) to n bytes.
std::vector<uint8_t> BuildPlainBackup(const BackupFileHeader& header, std::span<const uint8_t> directory,
                                      std::span<const uint8_t> accounts);

// Where the two parts lie in a plain file whose header passed the checks.
struct BackupParts {
  std::span<const uint8_t> directory;
  std::span<const uint8_t> accounts;
};

// Checks the header of the plain file `plain` and finds its parts, which
// point into `plain`. The failures, in this order, as import results:
//   -3 (kBackupTooShort)   fewer than 128 bytes;
//   -2 (kBackupBadSignature) the signature is not kBackupSignature, compared
//                          without regard to case;
//   -1 (kBackupVersionTooNew) version above 1;
//   -7 (kBackupTruncated)  fewer than 128 + both sizes bytes.
// The times are not read. Never reads past `plain`.
enum BackupHeaderError : int64_t {
  kBackupVersionTooNew = -1,
  kBackupBadSignature = -2,
  kBackupTooShort = -3,
  kBackupTruncated = -7,
};
struct ParsedBackup {
  int64_t error = 0;  // 0 when the parts are valid, else a BackupHeaderError
  BackupParts parts;
};
ParsedBackup ParsePlainBackup(std::span<const uint8_t> plain);

}  // namespace kex::gatekeep
