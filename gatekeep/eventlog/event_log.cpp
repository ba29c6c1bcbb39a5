#include "gatekeep/eventlog/event_log.h"

#include <system_error>

#include "gatekeep/eventlog/log_files.h"
#include "platform/debug_output.h"

namespace kex::gatekeep {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInsertSql =
    "INSERT INTO AuthEventLog (Type, Message, MessageTime, Note, ID) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";

std::chrono::year_month_day DateOf(const platform::SystemTime& st) {
  return std::chrono::year_month_day(std::chrono::year(st.year), std::chrono::month(st.month),
                                     std::chrono::day(st.day));
}

Result<uint64_t> FileSystemFreeSpace(const fs::path& folder) {
  std::error_code ec;
  fs::space_info info = fs::space(folder, ec);
  if (ec) return Status::FromErrno("cannot read the free space of " + folder.string(), ec.value());
  return static_cast<uint64_t>(info.available);
}

}  // namespace

EventLog::EventLog(platform::DataRoot root, const platform::Clock& clock,
                   EventLogSettings settings, TextLookup lookup, FreeSpaceQuery free_space)
    : root_(std::move(root)),
      clock_(clock),
      lookup_(std::move(lookup)),
      free_space_(free_space ? std::move(free_space) : FreeSpaceQuery(FileSystemFreeSpace)),
      settings_(std::move(settings)) {
  folder_ = settings_.log_folder.empty() ? root_.Path("Log") : settings_.log_folder;
}

EventLog::~EventLog() = default;

std::chrono::year_month_day EventLog::Today() const {
  return DateOf(platform::LocalNow(clock_));
}

Status EventLog::EnsureFolderLocked() {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (fs::is_directory(folder_, ec)) return Status::Ok();
  fs::path fallback = root_.Path("Log");
  if (folder_ == fallback) return Status::IoError("cannot create the log folder " + folder_.string());
  auto made = root_.EnsureDir("Log");
  if (!made.ok()) return made.status();
  folder_ = fallback;
  settings_.log_folder = fallback;
  if (folder_fallback_) folder_fallback_(fallback);
  return Status::Ok();
}

Status EventLog::TryOpenTodayLocked(std::chrono::year_month_day today, fs::path* damaged_file,
                                    bool* table_failed) {
  CloseLocked();
  KEX_RETURN_IF_ERROR(EnsureFolderLocked());
  fs::path template_path = root_.Path(kTemplateName);
  KEX_RETURN_IF_ERROR(EnsureTemplate(root_, template_path));
  fs::path day_file = folder_ / DayFileName(today);
  KEX_RETURN_IF_ERROR(CopyTemplate(root_, template_path, day_file));
  auto db = std::make_unique<CADOFile>();
  Status st = db->Open(day_file);
  if (!st.ok()) {
    if (st.code() == Status::Code::kCorruption) *damaged_file = day_file;
    return st;
  }
  st = db->Prepare(kInsertSql);
  if (!st.ok()) {
    // A file locked by another writer is busy, not damaged.
    if (st.code() == Status::Code::kBusy) return st;
    *damaged_file = day_file;
    *table_failed = true;
    return Status::Corruption("the event table of " + day_file.string() +
                              " cannot be used: " + st.message());
  }
  db_ = std::move(db);
  db_date_ = today;
  return Status::Ok();
}

void EventLog::CloseLocked() { db_.reset(); }

Status EventLog::OpenTodayDatabase() {
  const std::chrono::year_month_day today = Today();
  fs::path damaged_file;
  bool table_failed = false;
  Status st;
  {
    std::lock_guard<std::mutex> lock(mu_);
    st = TryOpenTodayLocked(today, &damaged_file, &table_failed);
  }
  if (st.ok() || damaged_file.empty() || !repair_handler_) return st;
  // The question and the repair run without the lock: events logged
  // meanwhile on other threads fail and are reported, they never wait.
  if (!repair_handler_(damaged_file, table_failed)) return st;
  damaged_file.clear();
  std::lock_guard<std::mutex> lock(mu_);
  return TryOpenTodayLocked(today, &damaged_file, &table_failed);
}

void EventLog::CloseDatabase() {
  std::lock_guard<std::mutex> lock(mu_);
  CloseLocked();
}

namespace {
// The innermost batch of the calling thread (of any log).
thread_local EventLog::Batch* t_batch = nullptr;
}  // namespace

EventLog::Batch::Batch(EventLog& log) : log_(log), outer_(t_batch) {
  rows_.reserve(kBatchRows);
  t_batch = this;
}

EventLog::Batch::~Batch() {
  Flush();
  t_batch = outer_;
}

void EventLog::Batch::Flush() {
  if (rows_.empty()) return;
  const Status st = log_.WriteAndNotify(rows_);
  if (!st.ok()) platform::DebugOutput("Gatekeep events lost: " + st.ToString() + "\n");
  rows_.clear();
}

Status EventLog::LogEvent(int code, std::optional<std::string_view> principal,
                          std::optional<std::string_view> second, const EventClient* client) {
  if (!recording()) return Status::Busy("event recording is off (low disk space)");
  EventArgs args{principal, second, client};
  auto text = BuildEventText(code, args, lookup_);
  if (!text.ok()) return text.status();
  platform::SystemTime now = platform::LocalNow(clock_);
  auto when = platform::ToOleDate(now);
  if (!when.ok()) return when.status();
  PendingRow row{std::move(text).value(), *when, DateOf(now)};
  for (Batch* b = t_batch; b != nullptr; b = b->outer_) {
    if (&b->log_ != this) continue;
    b->rows_.push_back(std::move(row));
    if (b->rows_.size() >= kBatchRows) b->Flush();
    return Status::Ok();
  }
  return WriteAndNotify({std::move(row)});
}

Status EventLog::WriteAndNotify(const std::vector<PendingRow>& rows) {
  fs::path damaged_file;
  bool table_failed = false;
  bool new_day = false;
  Status st = WriteRows(rows, &damaged_file, &table_failed, &new_day);
  // Reported after the lock is gone: the console acts on its own threads.
  if (!damaged_file.empty() && damage_notice_) damage_notice_(damaged_file, table_failed);
  if (new_day && day_change_notice_) day_change_notice_();
  return st;
}

Status EventLog::WriteRows(const std::vector<PendingRow>& rows, fs::path* damaged_file, bool* table_failed,
                           bool* new_day) {
  std::lock_guard<std::mutex> lock(mu_);
  Status first_failure;
  bool in_transaction = false;
  auto end_transaction = [&] {
    if (!in_transaction) return;
    in_transaction = false;
    Status committed = db_->Execute("COMMIT");
    if (!committed.ok() && first_failure.ok()) first_failure = committed;
  };
  for (const PendingRow& row : rows) {
    if (db_ == nullptr || db_date_ != row.day) {
      end_transaction();
      // The whole date is compared: the same day of another month is a new file.
      const bool had_day = db_ != nullptr;
      Status opened = TryOpenTodayLocked(row.day, damaged_file, table_failed);
      if (!opened.ok()) {
        if (first_failure.ok()) first_failure = opened;
        continue;
      }
      if (had_day) *new_day = true;
    }
    if (rows.size() > 1 && !in_transaction) in_transaction = db_->Execute("BEGIN").ok();
    CADOFile& db = *db_;
    Status st = db.Reset(true);
    if (st.ok()) st = db.BindInt(1, row.text.type);
    if (st.ok()) st = db.BindText(2, row.text.message);
    if (st.ok()) st = db.BindDouble(3, row.when);
    if (st.ok()) st = db.BindText(4, "");
    if (st.ok()) st = db.BindText(5, row.text.id);
    if (st.ok()) {
      Result<bool> step = db.Step();  // commits the insert unless a transaction is open
      if (!step.ok()) st = step.status();
    }
    Status reset = db.Reset(true);
    if (st.ok()) st = reset;
    if (!st.ok() && first_failure.ok()) first_failure = st;
  }
  end_transaction();
  return first_failure;
}

void EventLog::ApplySettings(EventLogSettings settings) {
  std::lock_guard<std::mutex> lock(mu_);
  fs::path folder = settings.log_folder.empty() ? root_.Path("Log") : settings.log_folder;
  if (folder != folder_) {
    CloseLocked();
    folder_ = folder;
  }
  settings_ = std::move(settings);
}

EventLogSettings EventLog::settings() const {
  std::lock_guard<std::mutex> lock(mu_);
  return settings_;
}

fs::path EventLog::log_folder() const {
  std::lock_guard<std::mutex> lock(mu_);
  return folder_;
}

fs::path EventLog::open_file() const {
  std::lock_guard<std::mutex> lock(mu_);
  return db_ != nullptr ? db_->path() : fs::path();
}

std::vector<std::string> EventLog::RunRetention() {
  fs::path folder;
  unsigned days = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!settings_.keep_days_enabled) return {};
    folder = folder_;
    days = settings_.keep_days;
  }
  // The folder is walked without the lock: events go on meanwhile. Today's
  // file, the only one open, is never among the deleted.
  return RetainByDays(folder, Today(), days);
}

Status EventLog::CheckSpace() {
  // Every row is committed as it is written, so nothing is pending here.
  fs::path folder;
  bool recycle;
  {
    std::lock_guard<std::mutex> lock(mu_);
    folder = folder_;
    recycle = settings_.recycle;
  }
  auto available = free_space_(folder);
  if (!available.ok()) return available.status();
  if (*available >= kSpaceThreshold) {
    set_recording(true);
    return Status::Ok();
  }
  if (recycle) {
    // Recorded while recording may still be on; a failure here must not
    // keep the check from freeing space.
    (void)LogEvent(EventCode::kRecycleLog, "");
  }
  set_recording(false);
  if (recycle) {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto oldest = OldestBefore(folder_, DayFileName(Today()))) {
      if (db_ != nullptr && db_->path().filename() == *oldest) CloseLocked();
      DeleteDatabase(folder_, *oldest);
    }
  }
  return Status::Ok();
}

}  // namespace kex::gatekeep
