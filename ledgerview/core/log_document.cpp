/*
 * Tracks what the document has opened, a period of day or backup files or one single file, and
 * hands the loading to EventList. It keeps the start, end, backup flag and file list so that
 * Reload and RefreshFilter can repeat the same load. Every load goes through Loaded, which drops
 * the filter and resets the backup mode; ApplyFilter sets both, and RefreshFilter saves them,
 * reloads, and then applies the filter again. The row count and its has-events flag sit behind
 * their own mutex, apart from the other fields.
 */
#include "ledgerview/core/log_document.h"

namespace kex::ledgerview {

using std::chrono::sys_days;
using std::chrono::year_month_day;

year_month_day LocalToday(const platform::Clock& clock) {
  const platform::SystemTime now = platform::LocalNow(clock);
  return year_month_day{std::chrono::year{now.year}, std::chrono::month{now.month}, std::chrono::day{now.day}};
}

LogDocument::LogDocument(LogFolders& folders, EventList& list) : folders_(folders), list_(list) {}

void LogDocument::StoreCount(uint64_t rows) {
  std::lock_guard lock(count_mutex_);
  event_count_ = rows;
  has_events_ = rows >= 1;
}

uint64_t LogDocument::Loaded(uint64_t rows) {
  filter_ = FilterChoice{};
  // Any load drops the filter and the backup mode, so ApplyFilter must run after it.
  backup_mode_ = 0;
  StoreCount(rows);
  return rows;
}

uint64_t LogDocument::event_count() const {
  std::lock_guard lock(count_mutex_);
  return event_count_;
}

bool LogDocument::has_events() const {
  std::lock_guard lock(count_mutex_);
  return has_events_;
}

int LogDocument::period_days() const {
  if (!opened_by_period_) return 0;
  // Days inclusive: 1 to 3 March is 2 + 1 = 3; 0 for a single file.
  return static_cast<int>((sys_days{end_} - sys_days{start_}).count()) + 1;
}

uint64_t LogDocument::OpenPeriod(year_month_day start, year_month_day end, bool backup, ProgressSink& progress) {
  file_list_.clear();
  start_ = start;
  end_ = end;
  backup_ = backup;
  opened_by_period_ = true;
  opened_anything_ = true;
  const std::string& folder = backup ? folders_.backup_folder() : folders_.log_folder();
  return Loaded(list_.LoadPeriod(folder, start, end, backup, progress));
}

uint64_t LogDocument::OpenDays(year_month_day today, int days, ProgressSink& progress) {
  if (days < 1) days = 1;
  // With days 3, the end is today + 2; days below 1 become 1.
  const year_month_day end{sys_days{today} + std::chrono::days{days - 1}};
  return OpenPeriod(today, end, false, progress);
}

uint64_t LogDocument::OpenSingleFile(const std::filesystem::path& path) {
  file_list_ = {path};
  folders_.set_log_folder(path.parent_path().string());
  // The check is case-sensitive: only a path containing Backup marks the file as a backup.
  backup_ = path.string().find("Backup") != std::string::npos;
  opened_by_period_ = false;
  opened_anything_ = true;
  return Loaded(list_.LoadFiles(file_list_));
}

uint64_t LogDocument::Reload(ProgressSink& progress) {
  // Nothing opened yet: the count resets to 0 without touching the list.
  if (!opened_anything_) return Loaded(0);
  if (opened_by_period_) {
    const std::string& folder = backup_ ? folders_.backup_folder() : folders_.log_folder();
    return Loaded(list_.LoadPeriod(folder, start_, end_, backup_, progress));
  }
  return Loaded(list_.LoadFiles(file_list_));
}

uint64_t LogDocument::ApplyFilter(const FilterChoice& filter, ProgressSink& progress) {
  // Empty text leaves the list and the current filter as they are.
  if (filter.filter_text.empty()) return event_count();
  const uint64_t rows = list_.ApplyFilter(filter.filter_text, filter.time_marker, progress);
  filter_ = filter;
  // 1 without the time marker, 2 with it.
  backup_mode_ = 1 + (filter.time_marker ? 1 : 0);
  StoreCount(rows);
  return rows;
}

uint64_t LogDocument::RefreshFilter(ProgressSink& progress, const TextLookup& lookup) {
  const FilterChoice current = filter_;
  const int mode = backup_mode_;
  progress.SetText(language::Text(lookup, texts::kOpenEx));
  // One step per day; 0 for a single file.
  progress.SetRange(period_days());
  uint64_t rows = Reload(progress);
  backup_mode_ = mode;  // Refresh Filter leaves the backup mode as it was
  if (!current.filter_text.empty()) {
    progress.SetText(language::Text(lookup, texts::kFilterEx));
    // One step per open database, matching ApplyFilter's steps.
    progress.SetRange(static_cast<int>(list_.Files().size()));
    rows = list_.ApplyFilter(current.filter_text, current.time_marker, progress);
    filter_ = current;
    StoreCount(rows);
  }
  return rows;
}

std::string LogDocument::PeriodTitle(const TextLookup& lookup, const DayFormatter& format_day) const {
  return language::Text(lookup, texts::kEventTitle, {format_day(start_), format_day(end_)});
}

std::string LogDocument::Title(const TextLookup& lookup, const DayFormatter& format_day) const {
  const std::string app = language::Text(lookup, texts::kAppTitle);
  if (!opened_anything_) return app;
  if (opened_by_period_) return PeriodTitle(lookup, format_day) + " - " + app;
  return (file_list_.empty() ? std::string() : file_list_.front().string()) + " - " + app;
}

}  // namespace kex::ledgerview
