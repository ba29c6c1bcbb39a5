// LogDocument: what the browser has open and how it was opened: a period
// (start, end, backup flag) or a list of files, the filter in force, the
// backup mode, and the event count the frame shows.
//
// Every open and reload replaces the list's rows, clears the filter text
// and sets the backup mode to 0; a filter sets it to 1, or 2 for a filter
// with day markers ("@D@"); Refresh Filter reloads and applies the current
// filter again, leaving the mode as it is.
//
// Thread-safety: the commands run on the UI thread; event_count() and
// has_events() may be read from any thread (they have their own lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ledgerview/core/event_list.h"
#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/core/log_settings.h"
#include "ledgerview/core/progress.h"
#include "platform/clock.h"

namespace kex::ledgerview {

// Today's date in local time.
std::chrono::year_month_day LocalToday(const platform::Clock& clock);

// Formats a day in the user's date format (the window supplies the locale's).
using DayFormatter = std::function<std::string(std::chrono::year_month_day)>;

// The filter the filter dialog produced.
struct FilterChoice {
  std::string filter_text;  // applied to the list
  bool time_marker = false;  // the text holds "@D@"
  std::string sql_condition;  // used by backups
};

class LogDocument {
 public:
  // `folders` and `list` must outlive the document.
  LogDocument(LogFolders& folders, EventList& list);

  // Opens a period of the log folder (or the backup folder with `backup`).
  uint64_t OpenPeriod(std::chrono::year_month_day start, std::chrono::year_month_day end, bool backup,
                      ProgressSink& progress);
  // Opens today and the next `days` - 1 days of the log folder (message
  // 1910 and "/#Kex#").
  uint64_t OpenDays(std::chrono::year_month_day today, int days, ProgressSink& progress);
  // Opens one file; its folder becomes the log folder until the program
  // ends, and a path containing "Backup" marks it a backup database.
  uint64_t OpenSingleFile(const std::filesystem::path& path);
  // Repeats the last open. One progress step per day of a period.
  uint64_t Reload(ProgressSink& progress);
  // Applies a filter to the listed rows; an empty filter text changes
  // nothing and returns the current count.
  uint64_t ApplyFilter(const FilterChoice& filter, ProgressSink& progress);
  // Reloads, then applies the current filter again (when one is set). The
  // progress shows "IDS_OPEN_EX" with a step per day of a period, then
  // "IDS_FILTER_EX" with a step per database.
  uint64_t RefreshFilter(ProgressSink& progress, const TextLookup& lookup);

  EventList& list() { return list_; }
  uint64_t event_count() const;
  bool has_events() const;
  bool opened_by_period() const { return opened_by_period_; }
  bool backup() const { return backup_; }
  std::chrono::year_month_day start() const { return start_; }
  std::chrono::year_month_day end() const { return end_; }
  const std::vector<std::filesystem::path>& file_list() const { return file_list_; }
  const FilterChoice& filter() const { return filter_; }
  // 0 no filter, 1 a filter, 2 a filter with day markers.
  int backup_mode() const { return backup_mode_; }
  // Days of the period (end - start + 1); 0 before a period was opened.
  int period_days() const;

  // The window title: the period title or the file path, then " - " and the
  // program title; just the program title when nothing was opened.
  std::string Title(const TextLookup& lookup, const DayFormatter& format_day) const;
  // The period title "IDS_EVENT_TITLE" with the two days.
  std::string PeriodTitle(const TextLookup& lookup, const DayFormatter& format_day) const;

  // Print, Print Preview: rows listed. Filter, Reload: events listed.
  // Refresh Filter: a filter set. Backup: events listed from day databases.
  bool CanPrint() const { return event_count() > 0; }
  bool CanFilter() const { return has_events(); }
  bool CanRefreshFilter() const { return has_events() && !filter_.filter_text.empty(); }
  bool CanBackup() const { return has_events() && !backup_; }

 private:
  uint64_t Loaded(uint64_t rows);
  void StoreCount(uint64_t rows);

  LogFolders& folders_;
  EventList& list_;
  bool opened_by_period_ = false;
  bool opened_anything_ = false;
  bool backup_ = false;
  std::chrono::year_month_day start_{};
  std::chrono::year_month_day end_{};
  std::vector<std::filesystem::path> file_list_;
  FilterChoice filter_;
  int backup_mode_ = 0;

  mutable std::mutex count_mutex_;
  uint64_t event_count_ = 0;  // guarded by count_mutex_
  bool has_events_ = false;   // guarded by count_mutex_
};

}  // namespace kex::ledgerview
