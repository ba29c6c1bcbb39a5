/*
 * Builds test day databases. Fill deletes any old file, creates the AuthEventLog table, and
 * inserts generated or given events through one prepared statement inside a single transaction.
 * The two public writers differ only in where the events come from.
 */
#include "ledgerview/core/testing/day_files.h"

#include <system_error>

#include "gatekeep/eventlog/ado_file.h"
#include "ledgerview/filter/filter_dates.h"

namespace kex::ledgerview::testing {

namespace fs = std::filesystem;

double OleOf(std::chrono::year_month_day day, int seconds) {
  auto ole = ToOle(DateTime{day, std::chrono::seconds{seconds}});
  // A date that ToOle refuses becomes 0.0 instead of an error.
  return ole.ok() ? *ole : 0.0;
}

namespace {

Status Fill(const fs::path& path, uint64_t count, const std::vector<TestEvent>* given,
            std::chrono::year_month_day day) {
  std::error_code ec;
  // The error code is ignored, so a missing file is not a failure.
  fs::remove(path, ec);
  gatekeep::CADOFile db;
  gatekeep::CADOFile::OpenOptions options;
  options.create = true;
  options.wal = false;
  KEX_RETURN_IF_ERROR(db.Open(path, options));
  // The BEGIN at the end of this batch opens the transaction that the final COMMIT closes, so all
  // rows are written together.
  KEX_RETURN_IF_ERROR(db.Execute(
      "CREATE TABLE AuthEventLog (Num INTEGER PRIMARY KEY AUTOINCREMENT, ID TEXT, Type INTEGER, "
      "Message TEXT, MessageTime REAL, Note TEXT); BEGIN"));
  KEX_RETURN_IF_ERROR(
      db.Prepare("INSERT INTO AuthEventLog (ID, Type, Message, MessageTime, Note) VALUES (?, ?, ?, ?, '')"));
  // The day text is not padded: March 1, 2026 gives "2026-3-1".
  const std::string day_text = std::to_string(static_cast<int>(day.year())) + "-" +
                               std::to_string(static_cast<unsigned>(day.month())) + "-" +
                               std::to_string(static_cast<unsigned>(day.day()));
  for (uint64_t n = 0; n < count; ++n) {
    TestEvent e;
    if (given != nullptr) {
      // Here `count` is events.size(), so the index stays in range.
      e = (*given)[n];
    } else {
      e.id = "dvr-" + std::to_string(n % 50);
      e.type = static_cast<int>(n % 4);
      e.message = "event " + std::to_string(n) + " of " + day_text;
      // Events are spread evenly over the day. With a count of 40, event n falls at n * 86399 / 39
      // seconds, from midnight to 23:59:59. A single event uses a divisor of 1 and falls at
      // midnight.
      e.message_time = OleOf(day, static_cast<int>(n * 86399 / (count > 1 ? count - 1 : 1)));
    }
    KEX_RETURN_IF_ERROR(db.BindText(1, e.id));
    KEX_RETURN_IF_ERROR(db.BindInt(2, e.type));
    KEX_RETURN_IF_ERROR(db.BindText(3, e.message));
    KEX_RETURN_IF_ERROR(db.BindDouble(4, e.message_time));
    auto step = db.Step();
    if (!step.ok()) return step.status();
    // Reset lets the same statement be stepped again for the next row.
    KEX_RETURN_IF_ERROR(db.Reset());
  }
  db.CloseCursor();
  return db.Execute("COMMIT");
}

}  // namespace

Status WriteDayFile(const fs::path& path, const std::vector<TestEvent>& events) {
  // The day is used only for generated events, so a default day is passed here.
  return Fill(path, events.size(), &events, {});
}

Status WriteGeneratedDay(const fs::path& path, std::chrono::year_month_day day, uint64_t count) {
  return Fill(path, count, nullptr, day);
}

}  // namespace kex::ledgerview::testing
