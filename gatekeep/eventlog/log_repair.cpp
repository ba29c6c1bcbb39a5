#include "gatekeep/eventlog/log_repair.h"

#include <algorithm>
#include <system_error>

#include "gatekeep/eventlog/ado_file.h"
#include "gatekeep/eventlog/log_files.h"
#include "platform/file_util.h"
#include "platform/text.h"

namespace kex::gatekeep {

namespace fs = std::filesystem;

namespace {

// Names longer than this cannot be made on the usual file systems.
constexpr size_t kMaxNameLength = 255;

fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

// The database's lock file: the name with its trailing "mdb" replaced by
// "ldb"; empty when the name does not end in "mdb".
fs::path LockFileOf(const fs::path& db) {
  std::string name = db.filename().string();
  if (name.size() < 3 || platform::text::CompareIgnoreCase(
                             std::string_view(name).substr(name.size() - 3), "mdb") != 0) {
    return {};
  }
  name.replace(name.size() - 3, 3, "ldb");
  return db.parent_path() / name;
}

// An argument of a dot-command of the tool, quoted so that spaces and quotes
// in a path stay part of it.
std::string QuoteDotArgument(const std::string& text) {
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::vector<platform::CommandLine> ToolCommands(RepairMethod method, const std::string& tool,
                                                const fs::path& db, const fs::path& temp) {
  // "-init /dev/null": no user's ~/.sqliterc changes what the tool does.
  // Absolute paths never start with "-", so they are never taken for options.
  const platform::CommandLine reader = {tool, "-init", "/dev/null", "-readonly", db.string()};
  switch (method) {
    case RepairMethod::kRecover: {
      platform::CommandLine dump = reader;
      dump.push_back(".recover");
      return {dump, {tool, "-init", "/dev/null", "-batch", temp.string()}};
    }
    case RepairMethod::kClone: {
      platform::CommandLine clone = reader;
      clone.push_back(".clone " + QuoteDotArgument(temp.string()));
      return {clone};
    }
  }
  return {};
}

// The rule for putting a copy in place: it opens as a database, passes the
// engine's integrity check and holds the event table with its columns.
Status CheckCopy(const fs::path& copy) {
  CADOFile db;
  // Read-write, so that a transaction the tool left unfinished is rolled back
  // rather than read half-done.
  Status st = db.Open(copy, {.wal = false});
  if (!st.ok()) return Status::Corruption("the repaired copy is no database: " + st.message());
  KEX_RETURN_IF_ERROR(db.Prepare("PRAGMA integrity_check"));
  auto row = db.Step();
  if (!row.ok())
    return Status::Corruption("the repaired copy cannot be checked: " + row.status().message());
  auto verdict = *row ? db.ColumnText(0) : Result<std::string>(std::string("no answer"));
  if (!verdict.ok() || *verdict != "ok") {
    return Status::Corruption("the repaired copy fails the integrity check: " +
                              (verdict.ok() ? *verdict : verdict.status().message()));
  }
  KEX_RETURN_IF_ERROR(db.Prepare(
      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
  KEX_RETURN_IF_ERROR(db.BindText(1, kEventTable));
  auto tables = db.Step();
  if (!tables.ok() || !*tables || db.ColumnInt(0).value() == 0 ||
      !db.Prepare("SELECT Num, ID, Type, Message, MessageTime, Note FROM AuthEventLog").ok()) {
    return Status::Corruption("the repaired copy holds no usable table " +
                              std::string(kEventTable));
  }
  return Status::Ok();
}

}  // namespace

LogRepair::~LogRepair() { Abort(); }

Status LogRepair::Start(const fs::path& db, const RepairOptions& options) {
  if (state_ != State::kIdle) return Status::InvalidArgument("a repair job runs only once");
  db_ = db;
  options_ = options;
  std::error_code ec;
  if (fs::path lock = LockFileOf(db); !lock.empty()) fs::remove(lock, ec);

  const fs::file_status status = fs::status(db, ec);
  if (status.type() == fs::file_type::not_found) {
    Fail(Status::NotFound("no database to repair: " + db.string()));
    return failure_;
  }
  range_ = fs::is_regular_file(status) ? fs::file_size(db, ec) : 0;
  if (ec || !fs::is_regular_file(status)) {
    Fail(Status::IoError("cannot read the size of " + db.string()));
    return failure_;
  }
  if (options_.methods.empty()) {
    Fail(Status::InvalidArgument("no repair method given"));
    return failure_;
  }

  fs::path temp = WithSuffix(db, "T");
  while (fs::exists(fs::symlink_status(temp, ec)) &&
         temp.filename().string().size() < kMaxNameLength) {
    temp += "T";
  }
  temp_ = std::move(temp);
  method_ = 0;
  Status st = StartMethod();
  if (!st.ok()) Fail(st);
  return st;
}

Status LogRepair::StartMethod() {
  std::error_code ec;
  const fs::path db = fs::absolute(db_, ec);
  const fs::path temp = fs::absolute(temp_, ec);
  auto tool = platform::ProcessPipeline::Start(
      ToolCommands(options_.methods[method_], options_.tool, db, temp),
      {.stderr_fd = options_.stderr_fd});
  if (!tool.ok()) return tool.status();
  tool_.emplace(std::move(*tool));
  state_ = State::kRunning;
  return Status::Ok();
}

RepairProgress LogRepair::Poll() {
  if (state_ == State::kRunning && tool_->Ended()) OnToolEnded();
  RepairProgress progress;
  progress.range = range_;
  switch (state_) {
    case State::kIdle:
      break;
    case State::kRunning: {
      std::error_code ec;
      const uint64_t size = fs::file_size(temp_, ec);
      progress.position = ec ? 0 : std::min(size, range_);
      break;
    }
    case State::kChecked:
    case State::kFailed:
    case State::kReplaced:
      progress.position = range_;
      progress.done = true;
      break;
  }
  return progress;
}

bool LogRepair::WaitForTool(std::chrono::milliseconds timeout) {
  if (state_ != State::kRunning) return true;
  return tool_->Wait(timeout);
}

void LogRepair::OnToolEnded() {
  tool_.reset();
  Status st = CheckCopy(temp_);
  if (st.ok()) {
    state_ = State::kChecked;
    return;
  }
  RemoveTemp();
  if (method_ + 1 < options_.methods.size()) {
    ++method_;
    Status started = StartMethod();
    if (started.ok()) return;
    st = started;
  }
  Fail(st);
}

Status LogRepair::Finish() {
  switch (state_) {
    case State::kIdle:
      return Status::InvalidArgument("no repair was started");
    case State::kRunning:
      Poll();
      if (state_ == State::kRunning) return Status::Busy("the repair tool still runs");
      return Finish();
    case State::kChecked: {
      Status st = Replace();
      if (!st.ok()) {
        Fail(st);
        return st;
      }
      state_ = State::kReplaced;
      return Status::Ok();
    }
    case State::kFailed:
      return failure_;
    case State::kReplaced:
      return Status::Ok();
  }
  return Status::Ok();
}

void LogRepair::Abort() {
  if (state_ == State::kRunning) {
    tool_->Kill();
    // Processes that outlive the wait are collected when the job goes away.
    if (tool_->Wait(kAbortWait)) tool_.reset();
  }
  if (state_ == State::kRunning || state_ == State::kChecked) {
    Fail(Status::IoError("the repair of " + db_.string() + " was aborted"));
  }
}

void LogRepair::Fail(Status why) {
  state_ = State::kFailed;
  failure_ = std::move(why);
  RemoveTemp();
}

void LogRepair::RemoveTemp() const {
  if (temp_.empty()) return;
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    fs::remove(WithSuffix(temp_, suffix), ec);
  }
}

Status LogRepair::Replace() {
  std::error_code ec;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(WithSuffix(temp_, suffix), ec);

  // The database's write-ahead log goes out of the way first: left beside
  // the new file it would be applied to it. It comes back if the
  // replacement fails, so a failure leaves the database as it was.
  std::vector<std::pair<fs::path, fs::path>> moved;
  auto restore = [&] {
    std::error_code ignored;
    for (const auto& [from, aside] : moved) fs::rename(aside, from, ignored);
  };
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path companion = WithSuffix(db_, suffix);
    if (!fs::exists(fs::symlink_status(companion, ec))) continue;
    const fs::path aside = WithSuffix(temp_, std::string(suffix) + "-old");
    fs::rename(companion, aside, ec);
    if (ec) {
      restore();
      return Status::FromErrno("cannot move " + companion.string() + " out of the way", ec.value());
    }
    moved.emplace_back(companion, aside);
  }
  Status st = platform::ReplaceFileDurably(temp_, db_);
  if (!st.ok()) {
    restore();
    return st;
  }
  for (const auto& [from, aside] : moved) fs::remove(aside, ec);
  return Status::Ok();
}

Status RunRepair(const fs::path& db, const RepairOptions& options, const RepairProgressFn& progress,
                 std::chrono::milliseconds poll_interval) {
  LogRepair job;
  KEX_RETURN_IF_ERROR(job.Start(db, options));
  for (;;) {
    const RepairProgress now = job.Poll();
    if (progress && !progress(now)) {
      job.Abort();
      return job.failure();
    }
    if (now.done) return job.Finish();
    job.WaitForTool(poll_interval);
  }
}

}  // namespace kex::gatekeep
