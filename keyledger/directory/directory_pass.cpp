/*
 * Runs one synchronisation pass from the directory into the account store. Run serialises passes
 * with mu_ and, when given, a machine-wide named mutex, then calls RunLocked. RunLocked loads and
 * checks the settings, reads the directory through a source from the factory, applies the reading
 * through the butler and saves the pass time. Every exit goes through finish, which records a
 * LastPass. maps_ and last_full_ carry state from one pass to the next.
 */
#include "keyledger/directory/directory_pass.h"

namespace kex::keyledger::directory {
namespace {

// True when the settings let a pass bind: a server and port, and the
// service identity unless binding with the current credentials.
bool CanBind(const DirectorySettings& s) {
  // With current_credentials set, no service user or password is needed.
  return !s.server.server.empty() && s.server.port > 0 &&
         (s.server.current_credentials || (!s.server.user.empty() && !s.server.password.empty()));
}

}  // namespace

std::string Describe(const PassOutcome& o) {
  switch (o.result) {
    case PassResult::kCompleted: {
      const DirectoryApplyStats& s = o.stats;
      // Removals and relevellings are reported together; 2 removed plus 1 relevelled reads "3
      // removed".
      return std::string("completed (") + (o.full ? "full" : "incremental") + "): " + std::to_string(s.added) +
             " added, " + std::to_string(s.updated) + " updated, " + std::to_string(s.removed + s.relevelled) +
             " removed, " + std::to_string(s.skipped_ids.size()) + " skipped";
    }
    case PassResult::kNotConfigured:
      return "not configured: " + o.status.message();
    case PassResult::kBusy:
      return "another program is synchronising: " + o.status.message();
    case PassResult::kFailed:
      break;
  }
  return "failed: " + o.status.message();
}

DirectoryPass::DirectoryPass(CMyButler& butler, SettingsAccess& settings, SourceFactory sources,
                             const platform::Clock& clock, platform::NamedMutex* machine_lock)
    : butler_(butler), settings_(settings), sources_(std::move(sources)), clock_(clock), machine_lock_(machine_lock) {}

PassOutcome DirectoryPass::Run(bool full, std::chrono::milliseconds wait) {
  // One pass per object at a time; wait bounds only the wait for the machine-wide mutex.
  std::lock_guard lock(mu_);
  if (machine_lock_ != nullptr) {
    const platform::WaitResult w = machine_lock_->Lock(wait);
    // An abandoned mutex still counts as acquired, so a crashed holder does not block later
    // passes.
    if (w != platform::WaitResult::kSignaled && w != platform::WaitResult::kAbandoned) {
      PassOutcome busy;
      busy.result = PassResult::kBusy;
      busy.status = Status::Busy("process " + std::to_string(machine_lock_->OwnerProcess()) + " holds the pass");
      return busy;
    }
  }
  PassOutcome outcome = RunLocked(full);
  if (machine_lock_ != nullptr) (void)machine_lock_->Unlock();
  return outcome;
}

PassOutcome DirectoryPass::RunLocked(bool full) {
  PassOutcome out;
  const platform::TimePoint started = clock_.Now();
  // Forces a full pass when none has run yet or the last one is at least kFullPassEvery old.
  if (!last_full_ || started - *last_full_ >= kFullPassEvery) full = true;
  // Records the start time as local time along with the counts so far; a failure to store the
  // record is ignored.
  auto finish = [&](PassResult result, Status why) {
    out.result = result;
    out.status = std::move(why);
    LastPass last;
    last.result = static_cast<int32_t>(result);
    last.when = platform::ToLocalSystemTime(started);
    last.added = static_cast<uint32_t>(out.stats.added);
    last.updated = static_cast<uint32_t>(out.stats.updated);
    last.removed = static_cast<uint32_t>(out.stats.removed + out.stats.relevelled);
    last.skipped = static_cast<uint32_t>(out.stats.skipped_ids.size());
    (void)settings_.SetLastPass(last);  // a status display only
    return out;
  };

  Result<DirectorySettings> settings = settings_.Load();
  if (!settings.ok()) return finish(PassResult::kNotConfigured, settings.status());
  if (settings->group_map_unreadable) {
    return finish(PassResult::kFailed, Status::Corruption("the stored group map cannot be read"));
  }
  if (settings->password_unreadable) {
    return finish(PassResult::kFailed, Status::Corruption("the stored service password cannot be read"));
  }
  if (!CanBind(*settings)) {
    return finish(PassResult::kNotConfigured, Status::InvalidArgument("no server or no service account is set"));
  }
  const std::optional<platform::SystemTime> since = settings_.PassTime();
  std::unique_ptr<DirectorySource> source = sources_();
  if (Status s = source->Open(*settings); !s.ok()) return finish(PassResult::kFailed, s);
  // Gets the maps of the previous pass; they are replaced only after the store takes the changes.
  Result<PassReading> reading = ReadDirectory(*source, *settings, maps_, since, full);
  // The source is released before the store is changed.
  source.reset();
  if (!reading.ok()) return finish(PassResult::kFailed, reading.status());
  out.full = reading->reading.full;

  const StoreResult applied = butler_.ApplyDirectoryPass(reading->reading, &out.stats);
  if (applied != StoreResult::kOk) {
    return finish(PassResult::kFailed,
                  Status::IoError("the account store could not take or save the changes: " + std::string(ToString(applied))));
  }
  // Moves on only after the store succeeded, so a failed pass leaves maps_ and last_full_ as they
  // were for the next try.
  maps_ = std::move(reading->maps);
  if (out.full) last_full_ = started;
  if (Status s = settings_.SetPassTime(reading->now); !s.ok()) {
    // The store has the changes; the next pass reads the window again.
    return finish(PassResult::kFailed, s);
  }
  return finish(PassResult::kCompleted, Status::Ok());
}

}  // namespace kex::keyledger::directory
