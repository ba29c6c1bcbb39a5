// The console's backup commands: export and import of the server backup
// ".asb", and the import offered at start-up on an empty server.
#include <cstdio>

#include "gatekeep/console/console_controller.h"
#include "platform/debug_output.h"

namespace kex::gatekeep::console {

namespace {

constexpr std::string_view kBackupExtension = "asb";

// Builds AuthBackup followed by a zero-padded four-digit year, two-digit month and two-digit day,
// plus .asb. At 22 characters it sits well within the 40-byte buffer.
std::string ProposedBackupName(const platform::SystemTime& now) {
  char name[40];
  std::snprintf(name, sizeof name, "AuthBackup%04u%02u%02u.asb", static_cast<unsigned>(now.year),
                static_cast<unsigned>(now.month), static_cast<unsigned>(now.day));
  return name;
}

}  // namespace

CommandResult ConsoleController::ExportBackup() {
  if (locked()) return CommandResult::kLocked;
  FileRequest request;
  request.mode = FileRequest::Mode::kSave;
  // The proposed name uses the local date from the controller's clock, not UTC.
  request.proposed_name = ProposedBackupName(platform::LocalNow(*options_.clock));
  request.default_extension = std::string(kBackupExtension);
  request.filter = T(texts::kBackupFilter);
  const std::optional<std::filesystem::path> file = ui_.ChooseFile(request);
  if (!file) return CommandResult::kCancelled;

  // The directory is saved first, so the exported file holds the tables as they stand in memory. A
  // failed save is only written to debug output, and the export still goes ahead.
  Status saved = directory_->Save();
  if (!saved.ok()) platform::DebugOutput("Gatekeep directory save before export: " + saved.ToString() + "\n");
  const std::string path = file->string();
  Status st = backup_->ExportBackup(directory_->file_path(), *file);
  if (!st.ok()) {
    platform::DebugOutput("Gatekeep export: " + st.ToString() + "\n");
    Show(Text(options_.lookup, texts::kExportFailed, {path}), MessageIcon::kInformation);
    return CommandResult::kFailed;
  }
  Show(Text(options_.lookup, texts::kExportOk, {path}), MessageIcon::kInformation);
  // The event is logged only after a successful export, with the chosen path as principal.
  LogEvent(EventCode::kAccountsExported, path);
  return CommandResult::kDone;
}

CommandResult ConsoleController::ImportBackup() { return RunImport(/*at_startup=*/false); }

CommandResult ConsoleController::RunImport(bool at_startup) {
  const bool holds_accounts = accounts_.DvrClientCount() != 0 || accounts_.HasAccounts();
  // The replace-accounts question is asked only from the menu on a server that holds accounts or
  // DVR clients; otherwise the plain offer is asked. A locked console must log in first, and a
  // refused login cancels.
  const UiText& question = (!at_startup && holds_accounts) ? texts::kReplaceAccounts : texts::kImportOffer;
  if (locked() && Login() != CommandResult::kDone) return CommandResult::kCancelled;
  if (!Ask(T(question), /*topmost=*/true)) return CommandResult::kCancelled;
  FileRequest request;
  request.mode = FileRequest::Mode::kOpen;
  request.default_extension = std::string(kBackupExtension);
  request.filter = T(texts::kBackupFilter);
  const std::optional<std::filesystem::path> file = ui_.ChooseFile(request);
  if (!file) return CommandResult::kCancelled;

  // The data file stays until the import has succeeded; from the menu it is
  // brought up to date first, so reading it back after a failed import gives
  // the directory in memory.
  if (!at_startup) {
    Status saved = directory_->Save();
    if (!saved.ok()) platform::DebugOutput("Gatekeep directory save before import: " + saved.ToString() + "\n");
  }
  const std::string path = file->string();
  int64_t result = backup_->ImportBackup(*file);
  // A result of 2 or more counts as success and installs the imported file over the data file. If
  // that install fails, the result becomes kImportTemporaryFailed and the whole import counts as
  // failed. Any other result discards the import through FinishImport(false).
  if (result >= 2) {
    Status installed = backup_->FinishImport(true, directory_->file_path());
    if (!installed.ok()) {
      platform::DebugOutput("Gatekeep import: " + installed.ToString() + "\n");
      result = kImportTemporaryFailed;
    }
  } else {
    (void)backup_->FinishImport(false, directory_->file_path());
  }
  const bool ok = result >= 2;
  if (ok) {
    Show(Text(options_.lookup, texts::kImportOk, {path}), MessageIcon::kInformation, true);
  } else {
    // The failure text carries the path and the numeric result.
    Show(Text(options_.lookup, texts::kImportFailed, {path, std::to_string(result)}), MessageIcon::kInformation,
         true);
  }
  // The directory is reloaded after a success, and from the menu after a failure too, which gives
  // back the state saved above. A failed import at start-up leaves the empty directory already
  // loaded. A negative load stores its value in exit_code_, which LoadDirectoryAtStart returns.
  if (ok || !at_startup) {
    const int64_t loaded = directory_->Load();
    if (loaded < 0) {
      Show(Text(options_.lookup, texts::kDataFileFailed, {std::to_string(loaded)}), MessageIcon::kStop, true);
      exit_code_ = static_cast<int>(loaded);
      return CommandResult::kFailed;
    }
    // At start-up the tree is built later.
    if (!at_startup) directory_->RebuildTree();
  }
  return ok ? CommandResult::kDone : CommandResult::kFailed;
}

}  // namespace kex::gatekeep::console
