#include "gatekeep/eventlog/log_files.h"

#include <cstdio>
#include <system_error>

#include "gatekeep/eventlog/ado_file.h"
#include "platform/text.h"

namespace kex::gatekeep {

namespace fs = std::filesystem;

std::string DayFileName(std::chrono::year_month_day date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Ledgerview%04d%02u%02u.mdb", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buf;
}

Status EnsureTemplate(const platform::DataRoot& root, const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return Status::Ok();
  fs::path tmp = path;
  tmp += ".new";
  fs::remove(tmp, ec);
  {
    CADOFile db;
    CADOFile::OpenOptions options;
    options.create = true;
    options.wal = false;  // the copies switch to WAL when opened
    KEX_RETURN_IF_ERROR(db.Open(tmp, options));
    Status st = db.Execute(
        "CREATE TABLE AuthEventLog ("
        "Num INTEGER PRIMARY KEY AUTOINCREMENT, "
        "ID TEXT, Type INTEGER, Message TEXT, MessageTime REAL, Note TEXT)");
    if (!st.ok()) {
      db.Close();
      fs::remove(tmp, ec);
      return st;
    }
  }
  KEX_RETURN_IF_ERROR(root.ApplyMode(tmp, false));
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return Status::IoError("cannot place the template " + path.string());
  }
  return Status::Ok();
}

Status CopyTemplate(const platform::DataRoot& root, const fs::path& template_path,
                    const fs::path& day_file) {
  std::error_code ec;
  if (fs::exists(day_file, ec)) return Status::Ok();
  if (!fs::exists(template_path, ec)) {
    return Status::NotFound("no template database " + template_path.string());
  }
  fs::copy_file(template_path, day_file, fs::copy_options::skip_existing, ec);
  if (ec) return Status::FromErrno("cannot copy the template to " + day_file.string(), ec.value());
  return root.ApplyMode(day_file, false);
}

std::vector<std::string> ListDatabases(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (name.size() > 4 &&
        platform::text::CompareIgnoreCase(std::string_view(name).substr(name.size() - 4),
                                          ".mdb") == 0) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

void DeleteDatabase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::remove(folder / name, ec);
  fs::remove(folder / (name + "-wal"), ec);
  fs::remove(folder / (name + "-shm"), ec);
}

std::vector<std::string> RetainByDays(const fs::path& folder, std::chrono::year_month_day today,
                                      unsigned keep_days) {
  std::vector<std::string> deleted;
  if (keep_days == 0) return deleted;
  auto cutoff_day = std::chrono::sys_days(today) - std::chrono::days(keep_days);
  std::string cutoff = DayFileName(std::chrono::year_month_day(cutoff_day));
  for (const std::string& name : ListDatabases(folder)) {
    if (platform::text::CompareIgnoreCase(name, cutoff) < 0) {
      DeleteDatabase(folder, name);
      deleted.push_back(name);
    }
  }
  return deleted;
}

std::optional<std::string> OldestBefore(const fs::path& folder, std::string_view today_file) {
  std::optional<std::string> oldest;
  for (std::string& name : ListDatabases(folder)) {
    if (!oldest || platform::text::CompareIgnoreCase(name, *oldest) < 0) oldest = std::move(name);
  }
  if (oldest && platform::text::CompareIgnoreCase(*oldest, today_file) < 0) return oldest;
  return std::nullopt;
}

}  // namespace kex::gatekeep
