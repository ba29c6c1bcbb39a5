/*
 * Keeps the period dialog's two dates in order and never after today, and tracks the chosen type.
 * It passes folder choices to LogFolders, and on OK checks the period length before storing the
 * type in the registry.
 */
#include "ledgerview/core/period_model.h"

namespace kex::ledgerview {

using std::chrono::sys_days;
using std::chrono::year_month_day;

PeriodDialogModel::PeriodDialogModel(platform::Registry& registry, LogFolders& folders, year_month_day today)
    : registry_(registry),
      folders_(folders),
      today_(today),
      start_(today),
      end_(today),
      backup_(ReadBackupType(registry)) {
  (void)folders_.backup_folder();
  (void)folders_.log_folder();
}

std::string PeriodDialogModel::path_text() const {
  return backup_ ? folders_.backup_folder() : folders_.log_folder();
}

void PeriodDialogModel::SetStart(year_month_day date) {
  // Comparing as sys_days orders whole days.
  start_ = sys_days{date} > sys_days{end_} ? end_ : date;
}

void PeriodDialogModel::SetEnd(year_month_day date) {
  end_ = sys_days{date} < sys_days{start_} ? start_ : date;
  // The start never passes the end, and the end is never after today, so lowering the end to today
  // still leaves it at or after the start.
  if (sys_days{end_} > sys_days{today_}) end_ = today_;
}

void PeriodDialogModel::ChooseFolder(const std::string& folder) {
  if (folder.empty()) return;
  if (backup_) {
    folders_.set_backup_folder(folder);
  } else {
    folders_.set_log_folder(folder);
  }
}

PeriodDialogModel::Outcome PeriodDialogModel::Ok(const TextLookup& lookup) {
  Outcome out;
  // This counts whole days between the dates: March 1 to May 1 is 61 and is taken; March 1 to May
  // 2 is 62 and is refused.
  const auto days = (sys_days{end_} - sys_days{start_}).count();
  if (days >= kMaxPeriodDays) {
    out.refusal = language::Text(lookup, texts::kOverOpenRange);
    return out;
  }
  (void)WriteBackupType(registry_, backup_);
  out.choice = PeriodChoice{start_, end_, backup_};
  return out;
}

}  // namespace kex::ledgerview
