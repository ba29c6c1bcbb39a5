/*
 * Implements the settings helpers: backup database names, folders normalised to one trailing
 * slash, and folder values read lazily from the registry and cached in LogFolders. It also reads
 * and writes the LogMDBType value.
 */
#include "ledgerview/core/log_settings.h"

#include <cstdio>

namespace kex::ledgerview {

using platform::Registry;

std::string BackupFileName(std::chrono::year_month_day day) {
  char buf[32];
  // The year is padded to four digits and the month and day to two, so January 1, 2009 gives
  // "AuthBackup20090101.mdb".
  std::snprintf(buf, sizeof buf, "AuthBackup%04d%02u%02u.mdb", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return buf;
}

std::string WithTrailingSlash(std::string_view folder) {
  std::string out(folder);
  while (out.size() > 1 && out.back() == '/' && out[out.size() - 2] == '/') out.pop_back();
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

LogFolders::LogFolders(Registry& registry, std::string default_log)
    : registry_(registry), default_log_(WithTrailingSlash(default_log)) {}

const std::string& LogFolders::log_folder() {
  // The registry is read only on first access. A folder already set through a setter is kept, and
  // the registry is then never read.
  if (!log_) {
    auto value = registry_.QueryString(kSettingsKey, kLogPathValue);
    // A failed read and an empty value both fall back to the default given at construction.
    log_ = value.ok() && !value->empty() ? WithTrailingSlash(*value) : default_log_;
  }
  return *log_;
}

const std::string& LogFolders::backup_folder() {
  if (!backup_) {
    auto value = registry_.QueryString(kSettingsKey, kLogBackupPathValue);
    backup_ = value.ok() && !value->empty() ? WithTrailingSlash(*value) : std::string("/");
  }
  return *backup_;
}

bool ReadBackupType(Registry& registry) {
  auto value = registry.QueryDword(kSettingsKey, kLogMdbTypeValue);
  // A missing or unreadable value counts as false, the event log.
  return value.ok() && *value != 0;
}

Status WriteBackupType(Registry& registry, bool backup) {
  // The key is created first so the value can also be written to a registry that does not have the
  // key yet.
  if (auto created = registry.CreateKey(kSettingsKey); !created.ok()) return created.status();
  return registry.SetDword(kSettingsKey, kLogMdbTypeValue, backup ? 1 : 0);
}

}  // namespace kex::ledgerview
