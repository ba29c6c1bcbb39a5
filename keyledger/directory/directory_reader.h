// ReadDirectory: what one synchronisation pass reads, turned into the
// store's terms (a DirectoryReading), without touching the store.
//
// Full pass: every group under the groups container (mapped ones keep their
// DN and level) and every user under the users container; a user's level is
// the highest of the mapped groups its memberOf names. Users in no mapped
// group are left out, so applying the reading removes their accounts.
//
// Incremental pass, for the window from the last complete pass (moved back
// by kWindowOverlap, so a skewed clock loses nothing; applying a change twice
// is harmless) to the directory's "now":
//   - users changed in the window are read again;
//   - for each mapped group changed in the window its member list is read
//     again, and every user who joined or left it since the last pass is
//     read again (a membership change need not change the user's entry);
//   - users deleted in the window are listed for removal.
// The working maps (mapped groups with their members) carry the member lists
// from one pass to the next; they come back updated in the result and the
// caller keeps them only when the pass completed.
//
// Any failure of the source fails the whole reading.
//
// Thread-safety: none; the source and the maps belong to the caller.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "keyledger/directory/directory_settings.h"
#include "keyledger/directory/directory_source.h"
#include "keyledger/store/directory_changes.h"
#include "platform/clock.h"
#include "platform/status.h"

namespace kex::keyledger::directory {

inline constexpr std::chrono::minutes kWindowOverlap{5};

struct MappedGroup {
  std::string dn;
  uint8_t code = 0;
  std::set<std::string> members;  // users' DNs in NormalizeDn form
};

struct WorkingMaps {
  bool filled = false;                       // a full pass made them
  std::map<std::string, MappedGroup> groups;  // by objectGUID text, upper case
};

struct PassReading {
  DirectoryReading reading;
  platform::SystemTime now{};  // the directory's clock when the pass began (UTC)
  WorkingMaps maps;            // the maps after this pass
};

// `since`: the time of the last complete pass ("PI"). The pass is full when
// `full` is asked, when there is no `since`, or when `maps` were never filled.
// REQUIRES: `source` is open.
Result<PassReading> ReadDirectory(DirectorySource& source, const DirectorySettings& settings, const WorkingMaps& maps,
                                  const std::optional<platform::SystemTime>& since, bool full);

// `t` moved by `delta` (UTC arithmetic, day_of_week kept right).
platform::SystemTime ShiftUtc(const platform::SystemTime& t, std::chrono::seconds delta);

}  // namespace kex::keyledger::directory
