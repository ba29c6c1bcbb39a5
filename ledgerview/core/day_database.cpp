/*
 * Reads one day's event database by row position for the list. Open makes a read-only handle,
 * SetFilter sets an optional SQL filter, CountRows counts the matching rows, and ReadRow serves
 * rows from a 64-row block. FetchBlock fills the block with one query: it starts at the nearest
 * anchor, a row position whose Num is known, skips forward by an offset, and records the block's
 * first Num as a new anchor. The column readers turn values of the wrong kind into 0, empty text
 * or no date rather than failing.
 */
#include "ledgerview/core/day_database.h"

#include "ledgerview/filter/filter_dates.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/clock.h"

namespace kex::ledgerview {

namespace {

constexpr uint64_t kBlockRows = 64;
// Caps the anchor map. When it is full the whole map is dropped, and later reads start again from
// the table's first row.
constexpr std::size_t kMaxAnchors = 4096;
using Kind = gatekeep::CADOFile::ColumnKind;

// Columns of the row query, in this order.
constexpr std::string_view kRowColumns = "SELECT Num, ID, Type, Message, MessageTime FROM AuthEventLog";

// A Type that is not an integer, or lies outside int16_t, reads as 0.
int TypeOf(const gatekeep::CADOFile& db, int index) {
  if (db.ColumnKindOf(index) != Kind::kInteger) return 0;
  auto value = db.ColumnInt(index);
  if (!value.ok() || *value < std::numeric_limits<int16_t>::min() ||
      *value > std::numeric_limits<int16_t>::max()) {
    return 0;
  }
  return static_cast<int>(*value);
}

// Takes integer or float values, but only finite ones the OLE date conversion accepts; any other
// value gives no date.
std::optional<double> DateOf(const gatekeep::CADOFile& db, int index) {
  const Kind kind = db.ColumnKindOf(index);
  if (kind != Kind::kFloat && kind != Kind::kInteger) return std::nullopt;
  auto value = db.ColumnDouble(index);
  if (!value.ok() || !std::isfinite(*value) || !platform::FromOleDate(*value).ok()) return std::nullopt;
  return *value;
}

std::string TextOf(const gatekeep::CADOFile& db, int index) {
  if (db.ColumnKindOf(index) != Kind::kText) return {};
  auto value = db.ColumnText(index);
  return value.ok() ? std::move(*value) : std::string();
}

}  // namespace

Result<std::unique_ptr<DayDatabase>> DayDatabase::Open(const std::filesystem::path& path,
                                                       std::chrono::year_month_day date) {
  std::unique_ptr<DayDatabase> db(new DayDatabase());
  gatekeep::CADOFile::OpenOptions options;
  options.read_only = true;
  // Waits up to 2000 ms on a locked file before an open or read gives up.
  options.busy_timeout_ms = 2000;
  KEX_RETURN_IF_ERROR(db->db_.Open(path, options));
  db->date_ = date;
  return db;
}

void DayDatabase::SetFilter(std::optional<SqlFilter> filter) {
  // Row positions depend on the filter, so a kept anchor would map a position to the wrong Num;
  // both caches are cleared.
  filter_ = std::move(filter);
  block_.clear();
  anchors_.clear();
}

Result<uint64_t> DayDatabase::CountRows() {
  std::string sql = "SELECT COUNT(*) FROM AuthEventLog";
  if (filter_) sql += " WHERE (" + filter_->where + ")";
  KEX_RETURN_IF_ERROR(db_.Prepare(sql));
  // The filter's parameters start at index 1 because the count query has no other placeholder.
  if (filter_) KEX_RETURN_IF_ERROR(BindFilter(db_, *filter_, 1));
  auto row = db_.Step();
  if (!row.ok()) return row.status();
  // COUNT(*) yields one row for any readable table, so no row is reported as corruption.
  if (!*row) return Status::Corruption("no count from " + path().string());
  auto count = db_.ColumnInt(0);
  db_.CloseCursor();
  if (!count.ok()) return count.status();
  return static_cast<uint64_t>(*count);
}

Status DayDatabase::FetchBlock(uint64_t block_start) {
  block_.clear();
  // The nearest known row at or before the block.
  uint64_t anchor_row = 0;
  // With no anchor, Num >= the smallest int64 matches every row, and the offset is block_start
  // itself.
  int64_t anchor_num = std::numeric_limits<int64_t>::min();
  // upper_bound finds the first anchor after block_start, and stepping back gives the last one at
  // or before it. With {64→1000} and block_start 128, the query starts at Num >= 1000 with OFFSET
  // 64.
  if (auto it = anchors_.upper_bound(block_start); it != anchors_.begin()) {
    --it;
    anchor_row = it->first;
    anchor_num = it->second;
  }
  std::string sql(kRowColumns);
  sql += " WHERE Num >= ?";
  if (filter_) sql += " AND (" + filter_->where + ")";
  sql += " ORDER BY Num ASC LIMIT ? OFFSET ?";
  KEX_RETURN_IF_ERROR(db_.Prepare(sql));
  // Binds in placeholder order: the anchor Num, then the filter's parameters, then the limit, then
  // the offset.
  int index = 1;
  KEX_RETURN_IF_ERROR(db_.BindInt(index++, anchor_num));
  if (filter_) {
    KEX_RETURN_IF_ERROR(BindFilter(db_, *filter_, index));
    index += static_cast<int>(filter_->params.size());
  }
  KEX_RETURN_IF_ERROR(db_.BindInt(index++, static_cast<int64_t>(kBlockRows)));
  KEX_RETURN_IF_ERROR(db_.BindInt(index, static_cast<int64_t>(block_start - anchor_row)));
  block_start_ = block_start;
  for (;;) {
    auto row = db_.Step();
    if (!row.ok()) {
      // Drops a partly read block so the next ReadRow fetches it again.
      block_.clear();
      db_.CloseCursor();
      return row.status();
    }
    if (!*row) break;
    if (block_.empty()) {
      // The block's first row is the one at block_start, so its Num becomes that position's
      // anchor.
      if (anchors_.size() >= kMaxAnchors) anchors_.clear();
      if (auto num = db_.ColumnInt(0); num.ok()) anchors_[block_start] = *num;
    }
    EventFields f;
    f.id = TextOf(db_, 1);
    f.type = TypeOf(db_, 2);
    f.message = TextOf(db_, 3);
    f.message_time = DateOf(db_, 4);
    block_.push_back(std::move(f));
  }
  db_.CloseCursor();
  return Status::Ok();
}

bool DayDatabase::ReadRow(uint64_t index, EventFields* out) {
  if (block_.empty() || index < block_start_ || index >= block_start_ + block_.size()) {
    // Fetches the aligned block that holds index; index 130 reads the block starting at 128.
    if (!FetchBlock(index - index % kBlockRows).ok()) return false;
  }
  // Past the last row the fetched block is short or empty, so the index stays outside it and the
  // read fails.
  if (index < block_start_ || index >= block_start_ + block_.size()) return false;
  *out = block_[index - block_start_];
  return true;
}

std::optional<std::chrono::year_month_day> DayDatabase::FirstEventDay() {
  // Takes the first row by Num, not the earliest MessageTime.
  if (!db_.Prepare("SELECT MessageTime FROM AuthEventLog ORDER BY Num ASC LIMIT 1").ok()) return std::nullopt;
  auto row = db_.Step();
  std::optional<double> ole;
  if (row.ok() && *row) ole = DateOf(db_, 0);
  db_.CloseCursor();
  if (!ole) return std::nullopt;
  auto value = FromOle(*ole);
  if (!value.ok()) return std::nullopt;
  return value->date;
}

}  // namespace kex::ledgerview
