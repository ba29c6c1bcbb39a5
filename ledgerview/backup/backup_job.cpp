#include "ledgerview/backup/backup_job.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "gatekeep/eventlog/ado_file.h"
#include "gatekeep/eventlog/log_files.h"
#include "ledgerview/filter/filter_dates.h"
#include "ledgerview/filter/filter_sql.h"
#include "platform/file_util.h"
#include "platform/this_process.h"

namespace kex::ledgerview {

namespace fs = std::filesystem;
using std::chrono::sys_days;
using std::chrono::year_month_day;

namespace {

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

fs::path WithSuffix(const fs::path& p, const char* suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

uint64_t SizeOrZero(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

void RemoveWithCompanions(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
  for (const char* suffix : kCompanions) fs::remove(WithSuffix(p, suffix), ec);
}

// Copies the day database `source` to `copy`, with its write-ahead log when
// it has one (the rows the server has not yet moved into the file).
Status CopyDatabase(const fs::path& source, const fs::path& copy, bool* with_log) {
  std::error_code ec;
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return Status::FromErrno("cannot copy " + source.string(), ec.value());
  const fs::path log = WithSuffix(source, "-wal");
  *with_log = SizeOrZero(log) > 0;
  if (*with_log) {
    fs::copy_file(log, WithSuffix(copy, "-wal"), fs::copy_options::overwrite_existing, ec);
    if (ec) return Status::FromErrno("cannot copy " + log.string(), ec.value());
  }
  return Status::Ok();
}

// Opens the copy and deletes the rows outside `keep` (nullopt: none). Closing
// moves a copied write-ahead log into the file. Failures leave the copy as
// it is: it then keeps all its events.
void Prune(const fs::path& copy, const std::optional<SqlFilter>& keep) {
  gatekeep::CADOFile db;
  gatekeep::CADOFile::OpenOptions options;
  options.wal = false;  // keep the journal mode of the source
  if (!db.Open(copy, options).ok()) return;
  if (keep && db.Prepare("DELETE FROM AuthEventLog WHERE NOT (" + keep->where + ")").ok() &&
      BindFilter(db, *keep, 1).ok()) {
    (void)db.Step();
  }
  db.Close();
}

std::string OleNumber(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12f", value);
  return buf;
}

}  // namespace

uint64_t SpaceNeeded(const BackupJob& job, ProgressSink& progress) {
  if (job.days.size() == 1) {
    progress.SetRange(1);
    const uint64_t total = SizeOrZero(job.log_folder / gatekeep::DayFileName(job.days.front()));
    progress.Step();
    return total;
  }
  const auto count = (sys_days(job.period_end) - sys_days(job.period_start)).count() + 1;
  progress.SetRange(count > 0 ? static_cast<int>(count) : 0);
  uint64_t total = 0;
  for (sys_days d = sys_days(job.period_start); d <= sys_days(job.period_end); d += std::chrono::days(1)) {
    total += SizeOrZero(job.log_folder / gatekeep::DayFileName(year_month_day(d)));
    progress.Step();
  }
  return total;
}

bool EnoughSpace(const BackupJob& job, const FreeSpaceQuery& free_space, ProgressSink& progress) {
  const uint64_t needed = SpaceNeeded(job, progress);
  const std::optional<uint64_t> free =
      free_space ? free_space(job.backup_folder) : FileSystemFreeSpace(job.backup_folder);
  return free && *free > needed;
}

DayConditionParts SplitDayCondition(std::string_view sql_condition) {
  DayConditionParts parts;
  std::string_view rest = sql_condition;
  for (;;) {
    const std::size_t day = FindMarker(rest, kDayMarker);
    if (day == std::string_view::npos) break;
    parts.pieces.emplace_back(rest.substr(0, day));
    rest.remove_prefix(day + kDayMarker.size());
    const std::size_t end = FindMarker(rest, kTimeEndMarker);
    parts.times.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + kTimeEndMarker.size());
  }
  if (!rest.empty()) parts.pieces.emplace_back(rest);
  return parts;
}

Result<std::string> DayCondition(const DayConditionParts& parts, year_month_day day) {
  std::string out;
  for (std::size_t i = 0; i < parts.times.size(); ++i) {
    const auto time = ParseTime(parts.times[i]);
    if (!time) return Status::InvalidArgument("not a time of day: " + parts.times[i]);
    auto ole = ToOle(DateTime{day, *time});
    if (!ole.ok()) return ole.status();
    if (i < parts.pieces.size()) out += parts.pieces[i];
    out += ' ';
    out += OleNumber(*ole);
  }
  if (parts.pieces.size() > parts.times.size()) out += parts.pieces.back();
  return out;
}

BackupResult RunBackup(const BackupJob& job, ProgressSink& progress) {
  std::optional<SqlFilter> same_for_all;
  DayConditionParts day_parts;
  if (job.mode == 1) {
    if (auto f = TranslateFilter(job.sql_condition); f.ok()) same_for_all = std::move(*f);
  } else if (job.mode == 2) {
    day_parts = SplitDayCondition(job.sql_condition);
  }

  BackupResult result;
  const std::string tmp_suffix = "." + std::to_string(platform::ThisProcessId()) + ".tmp";
  for (const year_month_day& day : job.days) {
    const std::string source_name = gatekeep::DayFileName(day);
    const fs::path source = job.log_folder / source_name;
    const fs::path target = job.backup_folder / BackupFileName(day);
    progress.SetText(language::Text(job.lookup, texts::kProgressBackup, {source_name}));
    progress.Step();

    std::error_code ec;
    if (!fs::exists(source, ec)) {
      ++result.missing;
      continue;
    }
    const fs::path copy = job.backup_folder / ("." + BackupFileName(day) + tmp_suffix);
    bool with_log = false;
    if (!CopyDatabase(source, copy, &with_log).ok()) {
      RemoveWithCompanions(copy);
      ++result.failed;
      continue;
    }
    std::optional<SqlFilter> keep;
    if (job.mode == 1) {
      keep = same_for_all;
    } else if (job.mode == 2) {
      if (auto condition = DayCondition(day_parts, day); condition.ok()) {
        if (auto f = TranslateFilter(*condition); f.ok()) keep = std::move(*f);
      }
    }
    if (keep || with_log) Prune(copy, keep);
    for (const char* suffix : kCompanions) {
      fs::remove(WithSuffix(copy, suffix), ec);
      // A log left beside an older backup would be replayed into this one.
      fs::remove(WithSuffix(target, suffix), ec);
    }
    if (!platform::ReplaceFileDurably(copy, target).ok()) {
      RemoveWithCompanions(copy);
      ++result.failed;
    }
  }
  result.processed = static_cast<int>(job.days.size()) - result.missing;
  return result;
}

std::string BackupResultText(const TextLookup& lookup, const BackupResult& result) {
  const UiText& text = result.failed > 0 ? texts::kBackupResultError : texts::kBackupResultOk;
  return language::Text(lookup, text,
                        {std::to_string(result.processed), std::to_string(result.processed - result.failed),
                         std::to_string(result.failed)});
}

BackupOutcome RunBackupCommand(const BackupJob& job, bool check_space, const FreeSpaceQuery& free_space,
                               ProgressSink& progress) {
  BackupOutcome outcome;
  progress.SetText(language::Text(job.lookup, texts::kCheckSpaceEx));
  if (check_space && !EnoughSpace(job, free_space, progress)) {
    outcome.not_enough_space = true;
    outcome.message = language::Text(job.lookup, texts::kNotEnoughSpace);
    return outcome;
  }
  progress.SetText(language::Text(job.lookup, texts::kBackupEx));
  progress.SetRange(static_cast<int>(job.days.size()));
  outcome.result = RunBackup(job, progress);
  outcome.errors = outcome.result.failed > 0;
  outcome.message = BackupResultText(job.lookup, outcome.result);
  return outcome;
}

}  // namespace kex::ledgerview
