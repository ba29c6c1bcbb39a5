/*
 * Keeps the open day databases of a loaded period or file set, oldest first, with running row
 * totals so that a list row number maps to one database and a row inside it. Loads scan candidates
 * newest first through Take, which stops at the row limit and records how many leading rows of the
 * oldest taken file stay hidden. The result is reversed and swapped in by Install under the mutex.
 * ApplyFilter takes the databases out of the list, filters and recounts each, then installs them
 * again. ReadRow searches the running totals to find its database.
 */
#include "ledgerview/core/event_list.h"

#include <algorithm>
#include <system_error>

#include "gatekeep/eventlog/log_files.h"
#include "ledgerview/core/day_database.h"
#include "ledgerview/core/log_settings.h"
#include "ledgerview/filter/filter_sql.h"

namespace kex::ledgerview {

namespace fs = std::filesystem;
using std::chrono::sys_days;
using std::chrono::year_month_day;

EventList::EventList(uint64_t row_limit) : row_limit_(row_limit) {}
EventList::~EventList() = default;

bool EventList::Take(std::unique_ptr<DayDatabase> db, uint64_t& total, uint64_t& skip,
                     std::vector<std::unique_ptr<DayDatabase>>& taken_newest_first) const {
  auto rows = db->CountRows();
  if (!rows.ok() || *rows == 0) return true;  // unreadable or empty: skipped
  uint64_t count = *rows;
  bool more = true;
  // Equality counts too: with limit 8 and 4 rows already taken, a 4-row file gives skip 0 and
  // still ends the scan.
  if (total + count >= row_limit_) {
    // Only the last rows of this (the oldest taken) file fit.
    skip = count - (row_limit_ - total);
    count = row_limit_ - total;
    more = false;
  }
  total += count;
  db->listed = count;
  taken_newest_first.push_back(std::move(db));
  return more;
}

uint64_t EventList::LoadPeriod(const fs::path& folder, year_month_day start, year_month_day end, bool backup,
                               ProgressSink& progress) {
  // Returns before Clear, so an inverted period leaves the current list in place.
  if (sys_days{end} < sys_days{start}) return 0;
  // Clearing first means views see no rows while the period loads.
  Clear();
  std::vector<std::unique_ptr<DayDatabase>> taken;
  uint64_t total = 0;
  uint64_t skip = 0;
  for (sys_days day = sys_days{end}; day >= sys_days{start}; day -= std::chrono::days{1}) {
    // Stepped before the file check, so a missing day still advances the progress once.
    progress.Step();
    const year_month_day date{day};
    const fs::path path = folder / (backup ? BackupFileName(date) : gatekeep::DayFileName(date));
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    auto db = DayDatabase::Open(path, date);
    if (!db.ok()) continue;
    if (!Take(std::move(*db), total, skip, taken)) break;
  }
  // Take filled newest first; the list needs oldest first, which makes the file the skip belongs
  // to index 0.
  std::reverse(taken.begin(), taken.end());
  return Install(std::move(taken), skip);
}

uint64_t EventList::LoadFiles(const std::vector<fs::path>& files) {
  Clear();
  std::vector<std::unique_ptr<DayDatabase>> taken;
  uint64_t total = 0;
  uint64_t skip = 0;
  for (const fs::path& path : files) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    auto db = DayDatabase::Open(path, year_month_day{});
    if (!db.ok()) continue;
    // The file was opened with an empty date; the day of its first event replaces it when there is
    // one.
    if (auto day = (*db)->FirstEventDay()) (*db)->set_date(*day);
    if (!Take(std::move(*db), total, skip, taken)) break;
  }
  // Files count as newest first like the period scan, so the list shows them in reverse of the
  // given order, and the row limit trims the last one taken.
  std::reverse(taken.begin(), taken.end());
  return Install(std::move(taken), skip);
}

void EventList::Clear() {
  std::vector<std::unique_ptr<DayDatabase>> old;
  {
    std::lock_guard lock(mutex_);
    old.swap(files_);
    cumulative_.clear();
    skip_ = 0;
  }
  // `old` closes its databases here, outside the lock.
}

uint64_t EventList::Install(std::vector<std::unique_ptr<DayDatabase>> oldest_first, uint64_t skip) {
  std::vector<uint64_t> cumulative;
  uint64_t total = 0;
  // Running totals: files of 2 and 3 rows give {2, 5}, so RowCount is 5.
  for (const auto& db : oldest_first) {
    total += db->listed;
    cumulative.push_back(total);
  }
  // The totals are built before locking; only the swap happens under the lock.
  std::lock_guard lock(mutex_);
  files_ = std::move(oldest_first);
  cumulative_ = std::move(cumulative);
  skip_ = skip;
  return total;
}

uint64_t EventList::ApplyFilter(std::string_view filter_text, bool time_marker, ProgressSink& progress) {
  // The databases leave the list while they are filtered, so a view that
  // redraws during a progress step sees no rows instead of waiting.
  std::vector<std::unique_ptr<DayDatabase>> files;
  {
    std::lock_guard lock(mutex_);
    files.swap(files_);
    cumulative_.clear();
    skip_ = 0;
  }
  uint64_t total = 0;
  for (auto& db : files) {
    progress.Step();
    // Reset first, so a database whose count fails below lists nothing.
    db->listed = 0;
    const std::string text = time_marker ? SubstituteDay(filter_text, db->date()) : std::string(filter_text);
    auto filter = TranslateFilter(text);
    if (!filter.ok()) {
      // A filter this database refuses lists none of its rows; a later
      // filter must not see it as narrowed by this one.
      db->SetFilter(SqlFilter{"0", {}});
      continue;
    }
    db->SetFilter(std::move(*filter));
    auto rows = db->CountRows();
    if (!rows.ok()) continue;
    // Databases run oldest first, so once the limit is used up the newer ones list none; the cap
    // keeps total at or below the limit, so the subtraction cannot wrap.
    db->listed = std::min<uint64_t>(*rows, row_limit_ - total);
    total += db->listed;
  }
  // Skip goes back to 0: a filtered oldest file lists its matching rows from its first.
  return Install(std::move(files), 0);
}

std::vector<EventList::FileInfo> EventList::Files() const {
  std::lock_guard lock(mutex_);
  std::vector<FileInfo> out;
  out.reserve(files_.size());
  for (const auto& db : files_) out.push_back(FileInfo{db->path(), db->date(), db->listed});
  return out;
}

uint64_t EventList::skip() const {
  std::lock_guard lock(mutex_);
  return skip_;
}

uint64_t EventList::RowCount() const {
  std::lock_guard lock(mutex_);
  return cumulative_.empty() ? 0 : cumulative_.back();
}

bool EventList::ReadRow(uint64_t row, EventFields* out) {
  *out = EventFields{};
  std::lock_guard lock(mutex_);
  // upper_bound finds the first total above row: with {2, 5}, row 2 lands in file 1 at index 0 and
  // row 5 finds none.
  auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), row);
  if (it == cumulative_.end()) return false;
  const std::size_t i = static_cast<std::size_t>(it - cumulative_.begin());
  // Only the first file hides its leading skip_ rows, so its local index shifts by skip_.
  const uint64_t index = i == 0 ? row + skip_ : row - cumulative_[i - 1];
  // The lock is held through the database read, so a concurrent load or filter waits for it; out
  // is cleared again because a failed read may have filled part of it.
  if (!files_[i]->ReadRow(index, out)) {
    *out = EventFields{};
    return false;
  }
  return true;
}

}  // namespace kex::ledgerview
