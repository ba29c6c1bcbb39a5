// The rows a view shows: the event list hands them out by number, oldest day
// first, each day in Num order. Views (the list window, printing) read rows on
// demand and never hold more than they draw.
//
// Thread-safety: implementations say; the event list may be read from any
// thread (it guards its files with its own lock).
#pragma once

#include <cstdint>

#include "ledgerview/core/event_fields.h"

namespace kex::ledgerview {

class EventRows {
 public:
  virtual ~EventRows() = default;
  // The number of rows listed.
  virtual uint64_t RowCount() const = 0;
  // Reads row `row` into `out`; false (and `out` cleared) when the row cannot
  // be read (out of range, a database that fails).
  virtual bool ReadRow(uint64_t row, EventFields* out) = 0;
};

}  // namespace kex::ledgerview
