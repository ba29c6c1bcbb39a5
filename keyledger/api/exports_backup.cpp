// Exports: account backups ("BackPass.bin") and safe-mode tokens.
#include <keyledger/keyledger.h>
#include <scrubber/scrubber.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/crypto/random.h"
#include "keyledger/api/backpass_file.h"
#include "keyledger/api/backup.h"
#include "keyledger/api/frame.h"
#include "keyledger/api/texts.h"
#include "keyledger/api/token.h"
#include "keyledger/api/token_file.h"
#include "platform/file_util.h"

using kex::keyledger::Frame;
using kex::keyledger::Library;

namespace {

// PassBackupExport / PassBackupImport results.
constexpr int kBackupOk = 0;
constexpr int kNoFolder = 3;
constexpr int kNothingToExport = 4;
constexpr int kRefused = 5;  // cannot be sized (export); damaged or refused (import)
constexpr int kLockFailed = 6;
constexpr int kNoAccount = 7;
constexpr int kFileFailed = 9;
constexpr int kDeclined = 10;

int FrameFailure(const Frame& frame) {
  return frame.result() == PW_ERROR_SAFE_MODE ? PW_ERROR_SAFE_MODE : kLockFailed;
}

std::filesystem::path BackPassPath(const char* folder) {
  return std::filesystem::path(folder) / kex::keyledger::kBackPassFileName;
}

}  // namespace

extern "C" {

KEYLEDGER_API int PassBackupExport(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return kNoFolder;
  Frame frame;
  if (!frame.ok()) return FrameFailure(frame);
  if ((HaveAccount() & 0xFFFF) != PW_ERROR_OK) return kNoAccount;
  Library& lib = frame.lib();
  uint32_t n = 0;
  if (kex::keyledger::BackupExportToBuffer(lib, nullptr, &n) != kNothingToExport || n == 0) return kRefused;
  std::vector<uint8_t> file(kex::keyledger::kBackPassHeaderSize + n);
  uint32_t size = n;
  if (kex::keyledger::BackupExportToBuffer(lib, file.data() + kex::keyledger::kBackPassHeaderSize, &size) !=
          kBackupOk ||
      size != n) {
    return kNothingToExport;
  }
  const std::span<uint8_t, kex::keyledger::kBackPassHeaderSize> header(file.data(),
                                                                      kex::keyledger::kBackPassHeaderSize);
  if (!kex::crypto::RandomBytes(header).ok()) return kNothingToExport;
  kex::keyledger::WriteBackPassHeader(header, n, CheckEntry() == SCRUBBER_OK);
  const kex::Status written = kex::platform::WriteFileAtomic(
      BackPassPath(folder), std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  return written.ok() ? kBackupOk : kFileFailed;
}

KEYLEDGER_API int PassBackupImport(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return kNoFolder;
  Frame frame;
  if (!frame.ok()) return FrameFailure(frame);
  Library& lib = frame.lib();
  const std::filesystem::path path = BackPassPath(folder);
  std::error_code ec;
  const uintmax_t file_size = std::filesystem::file_size(path, ec);
  if (ec) return kFileFailed;
  // The size field is 32 bits: a longer file can never match it.
  constexpr uintmax_t kLongest = kex::keyledger::kBackPassHeaderSize + std::numeric_limits<uint32_t>::max();
  if (file_size > kLongest) return kRefused;
  kex::Result<std::string> bytes = kex::platform::ReadFile(path);
  if (!bytes.ok()) return kFileFailed;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());

  kex::keyledger::BackPassHeader header;
  if (bytes->size() >= kex::keyledger::kBackPassHeaderSize) {
    header = kex::keyledger::ReadBackPassHeader(
        std::span<const uint8_t, kex::keyledger::kBackPassHeaderSize>(data, kex::keyledger::kBackPassHeaderSize));
  }
  kex::keyledger::DialogHost* host = lib.host();
  if (host == nullptr) return kDeclined;
  kex::keyledger::MessageRequest question;
  question.text = kex::keyledger::Text("IDS_X71_BACK_IMPORT_WARNING");
  question.icon = kex::keyledger::MessageIcon::kWarning;
  if (!host->AskYesNo(question)) return kDeclined;

  if (bytes->size() <= kex::keyledger::kBackPassHeaderSize ||
      header.container_size != bytes->size() - kex::keyledger::kBackPassHeaderSize) {
    return kRefused;
  }
  const int imported = kex::keyledger::BackupImportFromBuffer(lib, data + kex::keyledger::kBackPassHeaderSize,
                                                              header.container_size);
  if (imported != kBackupOk) return imported == kLockFailed ? kLockFailed : kRefused;
  (void)EnableUnInstall(header.uninstall_allowed ? 1 : 0);
  return kBackupOk;
}

KEYLEDGER_API KL_RESULT ExportSaveModeTokenDlg(void) {
  Frame frame;
  if (!frame.ok()) return frame.result();
  return kex::keyledger::ExportTokenDialog(frame.lib());
}

KEYLEDGER_API KL_RESULT VerifySaveModeTokenDlg(KL_WINDOW parent) {
  Frame frame;
  if (!frame.ok()) return frame.result();
  return kex::keyledger::VerifyTokenDialog(frame.lib(), parent);
}

}  // extern "C"
