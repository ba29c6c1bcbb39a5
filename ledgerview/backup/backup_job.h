// The Backup command: the space check, then a copy of each listed day
// database into the backup folder as "AuthBackup%Y%m%d.mdb", pruned to the
// events of the filter in force.
//
// Backup modes: 0 no filter since the last open or reload (exact copies);
// 1 a filter without day markers (its SQL condition applies to every copy);
// 2 a filter with day markers (Time mode: each copy gets the condition of
// its own day). The SQL condition is the filter dialog's SQL form.
//
// Copies are written under a temporary name in the backup folder, pruned
// there and then renamed over the target, so a backup file is never seen
// half-written. A copy that cannot be opened, or whose prune fails, keeps
// all its events and still counts as backed up.
//
// Thread-safety: the functions keep no state; they run on the caller's
// thread and report through the caller's sink.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ledgerview/backup/backup_settings.h"
#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/core/log_settings.h"
#include "ledgerview/core/progress.h"
#include "platform/status.h"

namespace kex::ledgerview {

struct BackupJob {
  // The open databases in list order, each by its day.
  std::vector<std::chrono::year_month_day> days;
  // The document's period (the space check of several databases).
  std::chrono::year_month_day period_start{};
  std::chrono::year_month_day period_end{};
  std::filesystem::path log_folder;
  std::filesystem::path backup_folder;
  int mode = 0;               // 0, 1 or 2 (above)
  std::string sql_condition;  // modes 1 and 2
  TextLookup lookup;          // texts of the progress window and messages
};

struct BackupResult {
  int processed = 0;  // open databases whose source file existed (P)
  int failed = 0;     // copies that failed (F)
  int missing = 0;    // open databases without a source file
};

// The bytes the backup needs: with exactly one open database the size of
// its day file, else the day files of every day of the period (a missing
// file adds 0). One progress step per day (one step for a single database).
uint64_t SpaceNeeded(const BackupJob& job, ProgressSink& progress);
// True only when the backup folder's free bytes exceed SpaceNeeded; false
// when they cannot be read.
bool EnoughSpace(const BackupJob& job, const FreeSpaceQuery& free_space, ProgressSink& progress);

// A mode-2 condition cut at its markers: pieces[i] precedes the i-th time
// text; a last piece follows the last "$$$" when text is left there.
struct DayConditionParts {
  std::vector<std::string> pieces;
  std::vector<std::string> times;
};
DayConditionParts SplitDayCondition(std::string_view sql_condition);
// The condition for `day`: each piece, a space and the OLE date of the day
// at its time text ("%.12f"), then the last piece. InvalidArgument when a
// time text is not "HH:MM:SS" (24:00:00 is the end of the day).
Result<std::string> DayCondition(const DayConditionParts& parts, std::chrono::year_month_day day);

// Copies every open database (see the file comment). Sets the progress text
// "IDS_PROGRESS_BACKUP" with the source's file name and steps once per
// database. A source that no longer exists is missing; a copy that fails
// counts in `failed`.
BackupResult RunBackup(const BackupJob& job, ProgressSink& progress);

// "IDS_BACKUP_RESULT_ERROR" when some copy failed, else
// "IDS_BACKUP_RESULT_OK", filled with P, P - F and F.
std::string BackupResultText(const TextLookup& lookup, const BackupResult& result);

// The whole command after the dialog's OK: the space check when `check_space`
// (progress text "IDS_CHECK_SPACE_EX"), then the backup (progress text
// "IDS_BACKUP_EX", range the number of databases).
struct BackupOutcome {
  bool not_enough_space = false;  // nothing copied; show `message` as an error
  bool errors = false;            // some copy failed
  std::string message;            // the message box text
  BackupResult result;
};
BackupOutcome RunBackupCommand(const BackupJob& job, bool check_space, const FreeSpaceQuery& free_space,
                               ProgressSink& progress);

}  // namespace kex::ledgerview
