// The console's commands and state that only a window uses: the stored
// sizes and the close box, the online and details lists, the log browser and
// the account library's directory settings.
#include "gatekeep/console/console_controller.h"
#include "platform/debug_output.h"
#include "platform/named_mutex.h"
#include "platform/text.h"
#include "platform/this_process.h"

namespace kex::gatekeep::console {

namespace fs = std::filesystem;
namespace text = platform::text;

// ViewLog takes the first candidate that is a regular file: the browser beside the program, then a
// ledgerview folder two levels up.
std::vector<fs::path> LogBrowserCandidates(const fs::path& program_folder) {
  return {program_folder / "ledgerview", program_folder / ".." / ".." / "ledgerview" / "ledgerview"};
}

WindowSizes ConsoleController::StoredWindowSizes() const {
  const ServerSettings s = config_->settings();
  return WindowSizes{s.width, s.height, s.list_width};
}

// Window sizes are saved before exiting. A failed save goes only to debug output and does not stop
// the exit.
CommandResult ConsoleController::CloseWindow(const WindowSizes& sizes) {
  if (locked()) return CommandResult::kLocked;
  Status st = SaveWindowSizes(sizes.width, sizes.height, sizes.list_width);
  if (!st.ok()) platform::DebugOutput("Gatekeep window sizes: " + st.ToString() + "\n");
  return Exit();
}

CommandResult ConsoleController::SelectOnlineClient(TreeItem item) {
  if (locked()) return CommandResult::kLocked;
  if (directory_->KindOf(item) != ItemKind::kClient) return CommandResult::kRefused;
  DirectoryTree& tree = directory_->tree();
  // The parent is expanded before selecting, so the selected client is visible in the tree.
  tree.SetExpanded(*tree.Parent(item), true);
  tree.Select(item);
  return CommandResult::kDone;
}

std::array<DetailRow, kDetailRows> ConsoleController::Details() const {
  // Every row starts with a single space as its value, so with no client selected these
  // placeholder rows are returned unchanged.
  std::array<DetailRow, kDetailRows> rows{{
      {T(texts::kDetailName), " "},
      {T(texts::kDetailIp), " "},
      {T(texts::kDetailTel), " "},
      {T(texts::kDetailFax), " "},
      {T(texts::kDetailAddress), " "},
      {T(texts::kDetailLoginTime), " "},
  }};
  const std::optional<PASS_CLIENT_INFO> rec = directory_->ClientAt(directory_->tree().selected());
  if (!rec) return rows;
  const bool online = rec->online != 0;
  rows[0].value = std::string(RecordName(*rec));
  rows[1].value = online ? std::string(text::FieldView(rec->loginIP)) : "0.0.0.0";
  rows[2].value = std::string(text::FieldView(rec->tel));
  rows[3].value = std::string(text::FieldView(rec->fax));
  rows[4].value = std::string(text::FieldView(rec->address));
  rows[5].value = online ? notify::FormatNoticeTime(rec->loginTime) : " ";
  return rows;
}

CommandResult ConsoleController::ShowDetailRow(std::size_t row) {
  if (locked()) return CommandResult::kLocked;
  // The row is checked against kDetailRows before Details() is indexed.
  if (row >= kDetailRows) return CommandResult::kRefused;
  const DetailRow detail = Details()[row];
  Show(Text(options_.lookup, texts::kDetailMessage, {detail.label, detail.value}), MessageIcon::kInformation);
  return CommandResult::kDone;
}

bool ConsoleController::ExportAvailable() {
  // Export is offered unless all three are empty: the directory, the account library's DVR clients
  // and its accounts.
  return !(directory_->empty() && accounts_.DvrClientCount() == 0 && !accounts_.HasAccounts());
}

bool ConsoleController::LogBrowserRunning() const {
  Result<platform::NamedMutex> mutex = platform::NamedMutex::OpenExisting(options_.root, kLogBrowserMutex);
  if (!mutex.ok()) return false;
  // 0: nobody holds it; -1: its holder is gone (an abandoned mutex).
  const int32_t owner = mutex->OwnerProcess();
  // Only a live holder in another process counts: 0 and -1 fail the owner > 0 test, and this
  // process's own hold is ignored.
  return owner > 0 && static_cast<uint32_t>(owner) != platform::ThisProcessId();
}

CommandResult ConsoleController::ViewLog(const fs::path& program_folder, const ProgramStarter& start) {
  if (locked()) return CommandResult::kLocked;
  std::optional<fs::path> program;
  for (const fs::path& candidate : LogBrowserCandidates(program_folder)) {
    // is_regular_file reports errors through ec instead of throwing, so an unreadable candidate is
    // just skipped.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
      program = candidate.lexically_normal();
      break;
    }
  }
  if (!program) {
    Show(T(texts::kLogBrowserMissing), MessageIcon::kExclamation);
    return CommandResult::kFailed;
  }
  // The browser is started with the today argument, and a failed start shows the starter's message
  // inside kLogBrowserFailed.
  Status st = start(*program, {std::string(kLogBrowserTodayArgument)});
  if (!st.ok()) {
    Show(Text(options_.lookup, texts::kLogBrowserFailed, {st.message()}), MessageIcon::kExclamation);
    return CommandResult::kFailed;
  }
  return CommandResult::kDone;
}

CommandResult ConsoleController::DirectorySettings() {
  if (locked()) return CommandResult::kLocked;
  // A false answer is shown as kAdSetupUnavailable and reported as kRefused rather than kFailed.
  if (!accounts_.OpenDirectorySettings()) {
    Show(T(texts::kAdSetupUnavailable), MessageIcon::kInformation);
    return CommandResult::kRefused;
  }
  return CommandResult::kDone;
}

}  // namespace kex::gatekeep::console
