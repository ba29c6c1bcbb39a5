// Day databases for tests and benchmarks: the event table of the server's
// day files, filled with generated or given events in one transaction.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kex::ledgerview::testing {

struct TestEvent {
  std::string id;
  int type = 0;
  std::string message;
  double message_time = 0;  // OLE date
};

// The OLE date of a civil day at `seconds` after midnight.
double OleOf(std::chrono::year_month_day day, int seconds = 0);

// Writes `events` (Num 1, 2, ... in order) into a new database at `path`;
// an existing file is replaced.
Status WriteDayFile(const std::filesystem::path& path, const std::vector<TestEvent>& events);

// Writes `count` events of `day`: ID "dvr-<n % 50>", Type n % 4, Message
// "event <n> of <day>", times spread over the day in order.
Status WriteGeneratedDay(const std::filesystem::path& path, std::chrono::year_month_day day, uint64_t count);

}  // namespace kex::ledgerview::testing
