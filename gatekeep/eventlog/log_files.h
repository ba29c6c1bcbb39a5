// The files of the event log: per-day databases "Ledgerview%Y%m%d.mdb" in the
// log folder, made by copying the empty template "AuthEventList.mdb" of the
// program folder, and the retention rules that delete old ones.
//
// Thread-safety: the functions keep no state; callers serialise work on one
// folder (the event log's lock).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::gatekeep {

inline constexpr std::string_view kTemplateName = "AuthEventList.mdb";
inline constexpr std::string_view kEventTable = "AuthEventLog";
// The query readers use to list a day's events in order.
inline constexpr std::string_view kListEventsSql =
    "SELECT * FROM AuthEventLog ORDER BY AuthEventLog.Num ASC";

// "Ledgerview%Y%m%d.mdb" of a civil date.
std::string DayFileName(std::chrono::year_month_day date);

// Creates the template database at `path` when it is missing: an empty
// database holding the event table. Built under a temporary name and renamed,
// so no reader ever sees half a template.
Status EnsureTemplate(const platform::DataRoot& root, const std::filesystem::path& path);

// Copies the template to `day_file` unless that file exists already (an
// existing day file is never overwritten). NotFound when the template is
// missing.
Status CopyTemplate(const platform::DataRoot& root, const std::filesystem::path& template_path,
                    const std::filesystem::path& day_file);

// The names of the files matching "*.mdb" (any case) in `folder`.
std::vector<std::string> ListDatabases(const std::filesystem::path& folder);

// Deletes `folder`/`name` with its write-ahead-log companions. A file that
// cannot be deleted is left for the next run.
void DeleteDatabase(const std::filesystem::path& folder, const std::string& name);

// Retention by days: deletes every "*.mdb" in `folder` whose name compares,
// ignoring case, below the day file of `today` minus `keep_days`; the cutoff
// day and every later day are kept. Nothing when `keep_days` is 0.
// Returns the names deleted.
std::vector<std::string> RetainByDays(const std::filesystem::path& folder,
                                      std::chrono::year_month_day today, unsigned keep_days);

// The "*.mdb" in `folder` whose name compares lowest ignoring case, when it
// compares below `today_file`; nullopt otherwise (today's file never qualifies).
std::optional<std::string> OldestBefore(const std::filesystem::path& folder,
                                        std::string_view today_file);

}  // namespace kex::gatekeep
