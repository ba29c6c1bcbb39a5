#include "gatekeep/backup/server_backup.h"

#include <keyledger/keyledger.h>

#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_util.h"

namespace kex::gatekeep {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kBackupCommand = 6;
constexpr int32_t kBackupKind = -1;
constexpr uint16_t kAnswerBufferTooSmall = 4;
constexpr char kExportName[] = "BackExport";
constexpr char kImportName[] = "BackupImport";

// One DVRClientFt backup call; the low word of the answer.
uint16_t BackupCall(const char* name, uint32_t* size, void* buffer) {
  KL_BUFFER_DESCRIPTOR descriptor{0, 16, size, buffer};
  KL_DVR_COMMAND command{kBackupCommand, kBackupKind, name, &descriptor};
  return static_cast<uint16_t>(DVRClientFt(&command) & 0xFFFF);
}

enum class ReadOutcome { kOk, kCannotOpen, kReadError };

// Reads the whole file at `path` into `out`.
ReadOutcome ReadWhole(const fs::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return ReadOutcome::kCannotOpen;
  out->clear();
  char chunk[1 << 16];
  while (in) {
    in.read(chunk, sizeof chunk);
    out->insert(out->end(), chunk, chunk + in.gcount());
  }
  return in.bad() ? ReadOutcome::kReadError : ReadOutcome::kOk;
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Result<std::vector<uint8_t>> LibraryAccountPort::ExportAccounts() {
  uint32_t size = 0;
  if (BackupCall(kExportName, &size, nullptr) != kAnswerBufferTooSmall || size == 0) {
    return std::vector<uint8_t>{};
  }
  std::vector<uint8_t> part(size);
  uint32_t written = size;
  const uint16_t answer = BackupCall(kExportName, &written, part.data());
  if (answer != PW_ERROR_OK) {
    return Status::IoError("the account library refused to export its accounts (answer " +
                           std::to_string(answer) + ")");
  }
  if (written > size) return Status::IoError("the account library wrote more than its buffer holds");
  part.resize(written);
  return part;
}

bool LibraryAccountPort::ImportAccounts(std::span<const uint8_t> part) {
  if (part.size() > std::numeric_limits<uint32_t>::max()) return false;
  uint32_t size = static_cast<uint32_t>(part.size());
  // The library only reads the buffer.
  void* buffer = const_cast<uint8_t*>(part.data());
  return BackupCall(kImportName, &size, buffer) == PW_ERROR_OK;
}

Result<std::unique_ptr<ServerBackup>> ServerBackup::Create(const fs::path& folder, const CipherKeys& keys,
                                                           AccountBackupPort& accounts, const platform::Clock& clock,
                                                           mode_t file_mode, std::optional<gid_t> group) {
  Result<BoundCipher> cipher = keys.MakeBackupCipher();
  if (!cipher.ok()) return cipher.status();
  return std::unique_ptr<ServerBackup>(
      new ServerBackup(folder, std::move(cipher).value(), accounts, clock, file_mode, group));
}

ServerBackup::ServerBackup(fs::path folder, BoundCipher cipher, AccountBackupPort& accounts,
                           const platform::Clock& clock, mode_t file_mode, std::optional<gid_t> group)
    : folder_(std::move(folder)),
      accounts_(accounts),
      clock_(clock),
      file_mode_(file_mode),
      group_(group),
      cipher_(std::move(cipher)) {}

Status ServerBackup::ExportBackup(const fs::path& directory_file, const fs::path& backup) {
  std::vector<uint8_t> directory;
  if (ReadWhole(directory_file, &directory) != ReadOutcome::kOk) {
    return Status::IoError("cannot read the directory data file " + directory_file.string());
  }
  Result<std::vector<uint8_t>> accounts = accounts_.ExportAccounts();
  if (!accounts.ok()) return accounts.status();
  constexpr std::size_t kMax = std::numeric_limits<uint32_t>::max();
  if (directory.size() > kMax || accounts->size() > kMax) {
    return Status::InvalidArgument("a part of the backup is larger than its header can describe");
  }
  const BackupFileHeader header = MakeBackupHeader(platform::LocalNow(clock_), static_cast<uint32_t>(directory.size()),
                                                   static_cast<uint32_t>(accounts->size()));
  std::vector<uint8_t> file = BuildPlainBackup(header, directory, *accounts);
  {
    std::lock_guard<std::mutex> lock(mu_);
    KEX_RETURN_IF_ERROR(cipher_.EncryptInPlace(file));
  }
  return platform::WriteFileAtomic(backup, AsText(file), file_mode_, group_);
}

int64_t ServerBackup::ImportBackup(const fs::path& backup) {
  std::error_code ignored;
  fs::remove(temporary_path(), ignored);

  std::vector<uint8_t> file;
  switch (ReadWhole(backup, &file)) {
    case ReadOutcome::kCannotOpen: return kImportCannotOpen;
    case ReadOutcome::kReadError: return kImportReadError;
    case ReadOutcome::kOk: break;
  }
  if (file.size() < sizeof(BackupFileHeader)) return kImportTooShort;
  if (file.size() % kBackupCipherBlock != 0) return kImportBadSignature;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!cipher_.DecryptInPlace(file).ok()) return kImportReadError;
  }
  const ParsedBackup parsed = ParsePlainBackup(file);
  if (parsed.error != 0) return parsed.error;

  if (!parsed.parts.directory.empty() &&
      !platform::WriteFileAtomic(temporary_path(), AsText(parsed.parts.directory), file_mode_, group_).ok()) {
    return kImportTemporaryFailed;
  }
  if (!parsed.parts.accounts.empty() && !accounts_.ImportAccounts(parsed.parts.accounts)) {
    return kImportAccountsRefused;
  }
  return static_cast<int64_t>(file.size());
}

Status ServerBackup::FinishImport(bool installed, const fs::path& directory_file) {
  const fs::path temporary = temporary_path();
  std::error_code ec;
  Status status;
  if (installed && fs::exists(temporary, ec)) {
    fs::rename(temporary, directory_file, ec);
    if (ec) status = Status::IoError("cannot install " + temporary.string() + " as " + directory_file.string() +
                                     ": " + ec.message());
  }
  fs::remove(temporary, ec);
  return status;
}

}  // namespace kex::gatekeep
