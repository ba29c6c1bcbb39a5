// ServerBackup: export and import of the server's account backup file
// ".asb" (layout in backup_format.h), which holds the client directory's
// data file and the account library's backup of its accounts.
//
// The whole file is enciphered with the backup cipher (32-byte blocks, CBC).
// One cipher object serves every export and import of the run and keeps its
// chain value from one operation to the next, so the first 32 bytes of a file
// (two copies of the time, never read back) depend on what the object did
// before; everything after them does not.
//
// Thread-safety: a ServerBackup serialises its own calls (one lock guards the
// cipher). The account library serialises access to the accounts itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/cipher/cipher_keys.h"
#include "gatekeep/backup/backup_format.h"
#include "platform/clock.h"
#include "platform/status.h"

namespace kex::gatekeep {

// The file that holds the directory part of a backup between deciphering and
// installing it, in the server's folder.
inline constexpr std::string_view kImportTemporaryName = "~ASClientInfo.tmp";

// Results of ImportBackup that are not a file length (a success is always at
// least 128). The header checks of ParsePlainBackup give -1, -2, -3 and -7.
enum BackupImportResult : int64_t {
  kImportCannotOpen = 0,
  kImportVersionTooNew = kBackupVersionTooNew,  // -1
  // -2: the signature is wrong, or the length is not a whole number of cipher
  // blocks (no file this program writes is; it cannot be deciphered).
  kImportBadSignature = kBackupBadSignature,
  kImportTooShort = kBackupTooShort,  // -3
  kImportReadError = -4,
  kImportTemporaryFailed = -5,  // the temporary file could not be written
  kImportAccountsRefused = -6,  // the account library refused the account part
  kImportTruncated = kBackupTruncated,  // -7
};

// The account side of a backup. Implementations must be safe to call from
// the thread that runs ServerBackup.
class AccountBackupPort {
 public:
  virtual ~AccountBackupPort() = default;
  // The account part to store; empty when the library has nothing to give
  // (it answers the size question with anything else than "buffer too
  // small"). IoError when the library refuses the second call.
  virtual Result<std::vector<uint8_t>> ExportAccounts() = 0;
  // Hands the account part back; false when the library refuses it.
  // REQUIRES: !part.empty().
  virtual bool ImportAccounts(std::span<const uint8_t> part) = 0;
};

// The account library of this process, through DVRClientFt command 6 with
// "BackExport" and "BackupImport". REQUIRES: InitialPassword() has run.
// The program must link the account library (libkeyledger.so, or the
// kex_keyledger_api objects in tests).
class LibraryAccountPort : public AccountBackupPort {
 public:
  Result<std::vector<uint8_t>> ExportAccounts() override;
  bool ImportAccounts(std::span<const uint8_t> part) override;
};

class ServerBackup {
 public:
  // A ServerBackup for the server folder `folder` (where the temporary file
  // of an import goes), with the backup cipher of `keys`. `accounts` and
  // `clock` are not owned and must outlive the object. New files get
  // `file_mode` and, when given, `group`. Fails only when the cipher cannot
  // be made.
  static Result<std::unique_ptr<ServerBackup>> Create(const std::filesystem::path& folder, const CipherKeys& keys,
                                                      AccountBackupPort& accounts, const platform::Clock& clock,
                                                      mode_t file_mode = 0600,
                                                      std::optional<gid_t> group = std::nullopt);

  ServerBackup(const ServerBackup&) = delete;
  ServerBackup& operator=(const ServerBackup&) = delete;

  std::filesystem::path temporary_path() const { return folder_ / kImportTemporaryName; }

  // Writes a backup of the directory data file `directory_file` (read whole,
  // as it lies on disk) and of the accounts to `backup`. The caller saves the
  // directory first. The file is written beside `backup` and renamed over it,
  // so a failed export leaves an existing file whole. Fails (naming what
  // failed) when the data file cannot be read, the account library refuses
  // its part, a part does not fit the header's 32-bit size, or the file
  // cannot be written.
  Status ExportBackup(const std::filesystem::path& directory_file, const std::filesystem::path& backup);

  // Reads the backup `backup`, writes its directory part (when it has one) to
  // temporary_path() and hands its account part (when it has one) to the
  // account library. Returns the file length on success, otherwise a
  // BackupImportResult. A temporary file left over from an earlier import is
  // removed first. Nothing is read past the file's data.
  int64_t ImportBackup(const std::filesystem::path& backup);

  // Ends an import: when `installed` (ImportBackup succeeded) and the backup
  // had a directory part, renames the temporary file over `directory_file`;
  // in every case the temporary file is gone afterwards. The caller then
  // loads the directory again. IoError when the rename fails (the data file
  // is then as it was).
  Status FinishImport(bool installed, const std::filesystem::path& directory_file);

 private:
  ServerBackup(std::filesystem::path folder, BoundCipher cipher, AccountBackupPort& accounts,
               const platform::Clock& clock, mode_t file_mode, std::optional<gid_t> group);

  const std::filesystem::path folder_;
  AccountBackupPort& accounts_;
  const platform::Clock& clock_;
  const mode_t file_mode_;
  const std::optional<gid_t> group_;
  std::mutex mu_;
  BoundCipher cipher_;  // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep
