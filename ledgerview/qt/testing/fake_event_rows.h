// Rows in memory for tests of the windows, counting what they read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ledgerview/core/event_rows.h"

namespace kex::ledgerview::testing {

class FakeEventRows final : public EventRows {
 public:
  FakeEventRows() = default;
  explicit FakeEventRows(std::vector<EventFields> events) : events_(std::move(events)) {}

  // `count` generated rows: ID "id<n>", type n % 5, message "message <n>",
  // time 1 March 2009 plus n minutes.
  static std::vector<EventFields> Generate(uint64_t count) {
    std::vector<EventFields> events(count);
    for (uint64_t n = 0; n < count; ++n) {
      events[n].id = "id" + std::to_string(n);
      events[n].type = static_cast<int>(n % 5);
      events[n].message = "message " + std::to_string(n);
      events[n].message_time = 39873.0 + static_cast<double>(n) / 1440.0;
    }
    return events;
  }

  uint64_t RowCount() const override { return events_.size(); }
  bool ReadRow(uint64_t row, EventFields* out) override {
    reads_.push_back(row);
    if (row >= events_.size() || failing_row_ == row) {
      *out = EventFields{};
      return false;
    }
    *out = events_[row];
    return true;
  }

  std::vector<EventFields>& events() { return events_; }
  // The rows read so far, in order.
  const std::vector<uint64_t>& reads() const { return reads_; }
  void clear_reads() { reads_.clear(); }
  // Makes ReadRow fail for `row` (a database that fails).
  void set_failing_row(uint64_t row) { failing_row_ = row; }

 private:
  std::vector<EventFields> events_;
  std::vector<uint64_t> reads_;
  uint64_t failing_row_ = UINT64_MAX;
};

}  // namespace kex::ledgerview::testing
