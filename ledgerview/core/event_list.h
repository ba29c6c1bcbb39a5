// EventList: the rows of the open day databases, oldest day first, each day
// in Num order. It holds one open database per day and reads rows on demand
// (a block of rows around the one asked for), so a period of 62 large files
// opens after counting their rows, without reading them.
//
// Loading a period scans the days newest first and stops once the listed
// rows reach the row limit (2^31); the oldest file taken then shows only its
// last rows (its first `skip` rows are not listed).
//
// A filter (the filter text of the filter dialog) narrows every database to
// its matching rows; a database whose filter cannot be applied lists none.
//
// Thread-safety: every public method may be called from any thread; the
// open databases, counts and skip are guarded by one lock, so a reader never
// sees a half-built list. Loads and filters run on the caller's thread and
// report progress through the caller's sink.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledgerview/core/event_rows.h"
#include "ledgerview/core/progress.h"

namespace kex::ledgerview {

class DayDatabase;

inline constexpr uint64_t kRowLimit = uint64_t{1} << 31;

class EventList final : public EventRows {
 public:
  // `row_limit` is the most rows ever listed (tests use small limits).
  explicit EventList(uint64_t row_limit = kRowLimit);
  ~EventList() override;
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  struct FileInfo {
    std::filesystem::path path;
    std::chrono::year_month_day date;  // the day of the file
    uint64_t rows = 0;                 // rows listed from it now
  };

  // Lists the days from `start` to `end` of `folder` (day databases, or
  // backup databases with `backup`). Days without a readable, non-empty
  // file are skipped. One progress step per day. Returns the rows listed;
  // 0 and the list unchanged when `end` < `start`.
  uint64_t LoadPeriod(const std::filesystem::path& folder, std::chrono::year_month_day start,
                      std::chrono::year_month_day end, bool backup, ProgressSink& progress);
  // Lists the given files (each file's day is the date of its first event).
  uint64_t LoadFiles(const std::vector<std::filesystem::path>& files);
  // Closes every database; no rows.
  void Clear();

  // Applies a filter text to every open database: with `time_marker`, each
  // "@D@" is first replaced by the database's day. One progress step per
  // database. Returns the matching rows.
  uint64_t ApplyFilter(std::string_view filter_text, bool time_marker, ProgressSink& progress);

  // The open databases in list order.
  std::vector<FileInfo> Files() const;
  // Rows of the first file that are not listed (row limit).
  uint64_t skip() const;

  uint64_t RowCount() const override;
  bool ReadRow(uint64_t row, EventFields* out) override;

 private:
  // Replaces the list's databases (oldest first); returns the total.
  uint64_t Install(std::vector<std::unique_ptr<DayDatabase>> oldest_first, uint64_t skip);
  // Counts `db` (already open) and adds it to `taken` unless it is empty;
  // returns false once the row limit is reached.
  bool Take(std::unique_ptr<DayDatabase> db, uint64_t& total, uint64_t& skip,
            std::vector<std::unique_ptr<DayDatabase>>& taken_newest_first) const;

  const uint64_t row_limit_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<DayDatabase>> files_;  // guarded by mutex_
  std::vector<uint64_t> cumulative_;                 // guarded by mutex_
  uint64_t skip_ = 0;                                // guarded by mutex_
};

}  // namespace kex::ledgerview
