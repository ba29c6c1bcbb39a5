// EventLog: the server's event log. Each event becomes one committed row of
// the table "AuthEventLog" in the database of its local day
// ("Ledgerview%Y%m%d.mdb" in the log folder). The log also owns the recording
// switch, the retention by days and the space check that recycles old days.
//
// A thread that logs many events in a burst (the console recording a storm
// of logins) may group them with a Batch: its rows are then committed
// together, up to kBatchRows in one transaction, when the batch fills or
// ends, instead of one transaction each.
//
// Thread-safety: every public method may be called from any thread. `mu_`
// (the event log lock) guards the open database, its date and the settings;
// the recording switch is an atomic flag. Nothing that waits for a person or
// walks the log folder runs under that lock or inside LogEvent: the repair
// question runs only in OpenTodayDatabase, on its caller's thread and without
// the lock; a damaged file or a new day met by LogEvent is only reported
// (DamageNotice, DayChangeNotice) for the console to act on its own threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gatekeep/eventlog/ado_file.h"
#include "gatekeep/eventlog/event_catalogue.h"
#include "platform/clock.h"
#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::gatekeep {

struct EventLogSettings {
  // The log folder ("LogPath"); empty means <root>/Log.
  std::filesystem::path log_folder{};
  bool keep_days_enabled = true;  // "LogKeepDayEnable"
  unsigned keep_days = 31;        // "LogKeepDay"
  bool recycle = true;            // "LogRecycle"
};

// Bytes available to the program on the disk of a folder.
using FreeSpaceQuery = std::function<Result<uint64_t>(const std::filesystem::path& folder)>;

// Asked when today's database turns out to be damaged: `file` could not be
// opened as a database, or (`table_failed`) it opened but its event table
// cannot be used. Returns true when it repaired the file (the console asks the
// administrator and runs LogRepair); the log then opens the file once more.
using RepairHandler =
    std::function<bool(const std::filesystem::path& file, bool table_failed)>;

// Told that an event met a damaged day file (the event was not recorded), or
// that an event opened the database of a new local day (the retention by days
// is due). Called on the thread that logged the event, without the event log
// lock; it must return at once (the console posts or signals the work).
using DamageNotice = std::function<void(const std::filesystem::path& file, bool table_failed)>;
using DayChangeNotice = std::function<void()>;

// One event ready to be written: its text, time and local day.
struct PendingRow {
  EventText text;
  double when = 0;
  std::chrono::year_month_day day{};
};

class EventLog {
 public:
  // Rows committed together at most.
  static constexpr std::size_t kBatchRows = 17;

  // While a Batch lives, the events its thread logs through this log are
  // kept (their texts and times taken at once) and written together when
  // kBatchRows are kept or the batch ends; LogEvent then returns before the
  // row is committed. Other threads are not affected. A failed write at the
  // end goes to the debug output. REQUIRES: no other Batch of the same log
  // on this thread.
  class Batch {
   public:
    explicit Batch(EventLog& log);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    friend class EventLog;
    void Flush();
    EventLog& log_;
    Batch* outer_;  // an enclosing batch of another log on this thread
    std::vector<PendingRow> rows_;
  };

  // Below this many free bytes the space check stops recording (500 MB).
  static constexpr uint64_t kSpaceThreshold = 500ull * 1024 * 1024;

  // `clock` must outlive the log. `lookup` gives language texts (empty: the
  // built-in texts); `free_space` defaults to the file system's answer.
  EventLog(platform::DataRoot root, const platform::Clock& clock, EventLogSettings settings,
           TextLookup lookup = {}, FreeSpaceQuery free_space = {});
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Called with the new folder when the configured log folder could not be
  // made and the log fell back to <root>/Log; the caller rewrites "LogPath".
  // REQUIRES: set before the first event.
  void set_folder_fallback(std::function<void(const std::filesystem::path&)> fn) {
    folder_fallback_ = std::move(fn);
  }

  // Asked by OpenTodayDatabase (never by LogEvent) when today's file is
  // damaged; without a handler the open just fails. It runs on the thread
  // that called OpenTodayDatabase, without the event log lock held, and may
  // use this log. The log has closed the file before calling it.
  // REQUIRES: set before the first event.
  void set_repair_handler(RepairHandler handler) { repair_handler_ = std::move(handler); }
  // REQUIRES: set before the first event.
  void set_damage_notice(DamageNotice notice) { damage_notice_ = std::move(notice); }
  void set_day_change_notice(DayChangeNotice notice) { day_change_notice_ = std::move(notice); }

  // Records event `code` (0..51) and commits it before returning. Fails when
  // recording is off (Busy), `principal` is nullopt or the arguments do not
  // fit the code (InvalidArgument), or no database could be opened or written
  // (a damaged day file fails with Corruption and is reported through the
  // damage notice). A row for a new local day goes into that day's file,
  // which is made from the template, and the day change is reported.
  Status LogEvent(int code, std::optional<std::string_view> principal,
                  std::optional<std::string_view> second = std::nullopt,
                  const EventClient* client = nullptr);
  Status LogEvent(EventCode code, std::optional<std::string_view> principal,
                  std::optional<std::string_view> second = std::nullopt,
                  const EventClient* client = nullptr) {
    return LogEvent(static_cast<int>(code), principal, second, client);
  }

  // Opens today's database now (console start-up, after a folder change, to
  // offer the repair of a damaged file). A damaged file is offered to the
  // repair handler once, then opened once more.
  Status OpenTodayDatabase();
  // Closes the open database; the next event opens today's again.
  void CloseDatabase();

  // Takes new settings into use; a changed log folder closes the database.
  void ApplySettings(EventLogSettings settings);
  EventLogSettings settings() const;
  // The log folder in use (after any fall-back).
  std::filesystem::path log_folder() const;
  // The file of the open database; empty when none is open.
  std::filesystem::path open_file() const;

  // Retention by days with the current settings. Returns the names deleted.
  // Walks the folder without the event log lock.
  std::vector<std::string> RunRetention();

  // The space check: with less than kSpaceThreshold free, records "Start to
  // recycle log" and deletes the oldest day file (when recycling is on) and
  // turns recording off; otherwise turns recording on. A failed space query
  // changes nothing and is returned.
  Status CheckSpace();

  bool recording() const { return recording_.load(std::memory_order_acquire); }
  void set_recording(bool on) { recording_.store(on, std::memory_order_release); }

 private:
  // One attempt to open today's database; sets `*damaged_file` and
  // `*table_failed` when the file is damaged. REQUIRES: mu_ held
  Status TryOpenTodayLocked(std::chrono::year_month_day today,
                            std::filesystem::path* damaged_file, bool* table_failed);
  // Writes the rows into the databases of their days, opening one first when
  // none is open or the day changed; several rows of one file in one
  // transaction. A row that cannot be written is skipped; the first failure
  // is returned. Takes mu_.
  Status WriteRows(const std::vector<PendingRow>& rows, std::filesystem::path* damaged_file, bool* table_failed,
                   bool* new_day);
  // WriteRows, then the notices (without the lock).
  Status WriteAndNotify(const std::vector<PendingRow>& rows);
  Status EnsureFolderLocked();                                // REQUIRES: mu_ held
  void CloseLocked();                                         // REQUIRES: mu_ held
  std::chrono::year_month_day Today() const;

  const platform::DataRoot root_;
  const platform::Clock& clock_;
  const TextLookup lookup_;
  const FreeSpaceQuery free_space_;
  std::function<void(const std::filesystem::path&)> folder_fallback_;
  RepairHandler repair_handler_;
  DamageNotice damage_notice_;
  DayChangeNotice day_change_notice_;
  std::atomic<bool> recording_{true};

  mutable std::mutex mu_;  // the event log lock
  EventLogSettings settings_;                 // GUARDED_BY(mu_)
  std::filesystem::path folder_;              // GUARDED_BY(mu_)
  std::unique_ptr<CADOFile> db_;              // GUARDED_BY(mu_); cursor = the insert
  std::chrono::year_month_day db_date_{};     // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep
