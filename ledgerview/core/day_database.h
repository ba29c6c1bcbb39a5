// DayDatabase: one open event database of the list, its (filtered) row
// count and a small cache of the rows last read.
//
// Rows are found by position: a block of 64 rows is read with one query,
// starting from the nearest row whose Num is already known, so scrolling
// reads each block once and a jump costs one scan of the skipped keys.
//
// Thread-safety: none; the event list serialises every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "gatekeep/eventlog/ado_file.h"
#include "ledgerview/core/event_fields.h"
#include "ledgerview/filter/filter_sql.h"
#include "platform/status.h"

namespace kex::ledgerview {

class DayDatabase {
 public:
  // Opens `path` read-only. NotFound when missing, Corruption when it is not
  // a database.
  static Result<std::unique_ptr<DayDatabase>> Open(const std::filesystem::path& path,
                                                   std::chrono::year_month_day date);

  const std::filesystem::path& path() const { return db_.path(); }
  std::chrono::year_month_day date() const { return date_; }
  void set_date(std::chrono::year_month_day date) { date_ = date; }

  // Narrows the rows to `filter` (nullopt: every row). Forgets the cache.
  void SetFilter(std::optional<SqlFilter> filter);
  // The number of rows (matching the filter); an error when the table cannot
  // be read or the filter does not apply.
  Result<uint64_t> CountRows();
  // Reads row `index` of the (filtered) rows, counted from 0 in Num order.
  bool ReadRow(uint64_t index, EventFields* out);
  // The day of the first event's MessageTime; nullopt when there is no row or
  // it holds no date.
  std::optional<std::chrono::year_month_day> FirstEventDay();

  // Rows listed from this database (set by the list).
  uint64_t listed = 0;

 private:
  DayDatabase() = default;
  Status FetchBlock(uint64_t block_start);

  gatekeep::CADOFile db_;
  std::chrono::year_month_day date_{};
  std::optional<SqlFilter> filter_;
  uint64_t block_start_ = 0;
  std::vector<EventFields> block_;
  std::map<uint64_t, int64_t> anchors_;  // row index -> its Num
};

}  // namespace kex::ledgerview
