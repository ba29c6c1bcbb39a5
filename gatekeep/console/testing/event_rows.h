// Test support: the rows of an event database, in order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gatekeep/eventlog/ado_file.h"
#include "gatekeep/eventlog/log_files.h"

namespace kex::gatekeep::console::testing {

struct EventRow {
  std::string id;
  int type = 0;
  std::string message;
  bool operator==(const EventRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const EventRow& r) {
  return os << "{" << r.id << ", " << r.type << ", \"" << r.message << "\"}";
}

// Every row of the event database `file` (none when it cannot be read).
inline std::vector<EventRow> ReadEvents(const std::filesystem::path& file) {
  std::vector<EventRow> rows;
  CADOFile db;
  CADOFile::OpenOptions options;
  options.read_only = true;
  if (!db.Open(file, options).ok() || !db.Prepare(kListEventsSql).ok()) return rows;
  for (;;) {
    Result<bool> row = db.Step();
    if (!row.ok() || !*row) break;
    rows.push_back({*db.ColumnText(1), static_cast<int>(*db.ColumnInt(2)), *db.ColumnText(3)});
  }
  return rows;
}

// The messages of `rows`, in order.
inline std::vector<std::string> Messages(const std::vector<EventRow>& rows) {
  std::vector<std::string> out;
  for (const EventRow& r : rows) out.push_back(r.message);
  return out;
}

}  // namespace kex::gatekeep::console::testing
