// The browser's settings in the registry, under HKLM (and HKCU for the
// window handle) "Software\Microsoft\Authentication":
//   LogPath (string)        folder of the day databases; default the data
//                           root's "Log/" (the program folder's "Log" on the
//                           original system)
//   LogBackupPath (string)  folder of the backup databases; default "/"
//   LogMDBType (DWORD)      last type chosen in the period dialog, 0 event
//                           log, non-zero backup log; default 0
//   LogBackupCheck (DWORD)  check free space before a backup; default 1
//   hLedgerview (DWORD, HKCU) the running browser's window (its process id)
//
// Folders are kept with a trailing '/'. The two folders are read once into
// LogFolders and then changed only in memory (a folder chosen in a dialog
// lasts until the program ends).
//
// Thread-safety: LogFolders is used on the UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data_root.h"
#include "platform/registry.h"

namespace kex::ledgerview {

inline constexpr std::string_view kSettingsKey = "Software\\Microsoft\\Authentication";
inline constexpr std::string_view kLogPathValue = "LogPath";
inline constexpr std::string_view kLogBackupPathValue = "LogBackupPath";
inline constexpr std::string_view kLogMdbTypeValue = "LogMDBType";
inline constexpr std::string_view kLogBackupCheckValue = "LogBackupCheck";
inline constexpr std::string_view kWindowValue = "hLedgerview";

// "AuthBackup%Y%m%d.mdb": the name of a day's backup database (day
// databases are named by gatekeep::DayFileName).
std::string BackupFileName(std::chrono::year_month_day day);

// `folder` with exactly one trailing '/' (empty stays empty).
std::string WithTrailingSlash(std::string_view folder);

// The folders of the day databases and of the backups, read from the
// registry the first time each is asked for.
class LogFolders {
 public:
  // `registry` must outlive this object. `default_log` is the log folder
  // used when "LogPath" is missing or empty.
  LogFolders(platform::Registry& registry, std::string default_log);

  const std::string& log_folder();
  const std::string& backup_folder();
  // Replaces a folder until the program ends (not written to the registry).
  void set_log_folder(std::string_view folder) { log_ = WithTrailingSlash(folder); }
  void set_backup_folder(std::string_view folder) { backup_ = WithTrailingSlash(folder); }

 private:
  platform::Registry& registry_;
  std::string default_log_;
  std::optional<std::string> log_;
  std::optional<std::string> backup_;
};

// "LogMDBType": true when the last choice was the backup log.
bool ReadBackupType(platform::Registry& registry);
Status WriteBackupType(platform::Registry& registry, bool backup);

}  // namespace kex::ledgerview
