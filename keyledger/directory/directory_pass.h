// DirectoryPass: one synchronisation pass from start to end.
//
//   1. the settings; without a server, or without the service identity,
//      the pass does nothing (kNotConfigured) and "PI" stays;
//   2. the directory is read (directory_reader.h) with no lock of the store
//      or of the account library held;
//   3. the reading is applied by CMyButler::ApplyDirectoryPass: one hold of
//      the store, one save;
//   4. "PI" becomes the directory's clock at the start of the pass, and the
//      working maps are kept for the next incremental pass.
// A failure at any step changes nothing: the store, "PI" and the maps stay
// as they were, so the next pass covers the missed window again. Every
// attempt is recorded as the last pass in "GI".
//
// Passes of one process run one at a time; with a machine lock, those of all
// processes too (a pass that cannot get it within the wait is kBusy and
// changes nothing). An incremental pass becomes full when the last full pass
// of this object is a day old: servers that keep no record of deleted users
// are caught up that way.
//
// Thread-safety: Run may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "keyledger/directory/directory_reader.h"
#include "keyledger/directory/directory_source.h"
#include "keyledger/directory/settings_access.h"
#include "keyledger/store/butler.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"

namespace kex::keyledger::directory {

// Stored as LastPass::result.
enum class PassResult : int32_t {
  kCompleted = 1,
  kFailed = 2,
  kNotConfigured = 3,  // no server or no service identity: nothing was read
  kBusy = 4,           // another process was synchronising
};

struct PassOutcome {
  PassResult result = PassResult::kFailed;
  bool full = false;
  Status status;  // why, when not kCompleted
  DirectoryApplyStats stats;
};

// One line for logs and tools: "completed (full): 3 added, ..." or the reason.
std::string Describe(const PassOutcome& outcome);

inline constexpr std::chrono::hours kFullPassEvery{24};

class DirectoryPass {
 public:
  using SourceFactory = std::function<std::unique_ptr<DirectorySource>()>;

  // REQUIRES: `butler` runs in directory mode; `butler`, `settings`, `clock`
  // and `machine_lock` (may be null) outlive this object.
  DirectoryPass(CMyButler& butler, SettingsAccess& settings, SourceFactory sources, const platform::Clock& clock,
                platform::NamedMutex* machine_lock);

  // One pass; `full` asks for a full one. `wait` bounds the wait for another
  // process's pass.
  PassOutcome Run(bool full, std::chrono::milliseconds wait = std::chrono::milliseconds(0));

 private:
  PassOutcome RunLocked(bool full);

  CMyButler& butler_;
  SettingsAccess& settings_;
  SourceFactory sources_;
  const platform::Clock& clock_;
  platform::NamedMutex* machine_lock_;

  std::mutex mu_;  // one pass of this process at a time
  WorkingMaps maps_;                                              // GUARDED_BY(mu_)
  std::optional<platform::TimePoint> last_full_;         // GUARDED_BY(mu_)
};

}  // namespace kex::keyledger::directory
