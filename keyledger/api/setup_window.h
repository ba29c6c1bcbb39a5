// SetupWindowBackend: the library's side of the account setup window. It
// copies the store when the window opens, loads the accounts' DVR profiles
// on a thread of its own while the window is open, and commits what the
// window changed.
//
// Threads: the object is made and destroyed by the export's thread; the
// SetupBackend methods run on the window's thread while the export's thread
// waits holding no mutex. The loader thread takes the store mutex only for
// one batch of accounts at a time, so the window never holds a store mutex
// while it is open. It stops early when the machine-wide manual-reset event
// "RC_Remote_PASSWD_UI_CANCEL" is set, which the destructor does before it
// joins the thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "keyledger/api/library.h"
#include "keyledger/dialogs/setup_types.h"
#include "platform/named_event.h"

namespace kex::keyledger {

inline constexpr char kSetupCancelEventName[] = "RC_Remote_PASSWD_UI_CANCEL";

// The store as the window opens with it; nullopt when it cannot be read.
// REQUIRES: no library mutex held by the calling thread.
std::optional<dialogs::SetupSnapshot> TakeSetupSnapshot(Library& lib, std::string logged_in_id,
                                                        std::string logged_in_password);

class SetupWindowBackend : public dialogs::SetupBackend {
 public:
  // Starts the profile loader over `ids` (the accounts of the snapshot).
  SetupWindowBackend(Library& lib, const std::vector<std::string>& ids);
  // Sets the cancel event and joins the loader.
  ~SetupWindowBackend() override;
  SetupWindowBackend(const SetupWindowBackend&) = delete;
  SetupWindowBackend& operator=(const SetupWindowBackend&) = delete;

  bool RegistryWritable() override;
  const ProfileMap* LoadedProfiles(const std::string& key) override;
  bool ProfilesComplete() override;
  void WaitForProfiles() override;
  dialogs::CommitOutcome Commit(const AccountChangeSet& changes, std::optional<bool> allow_removing) override;

  // After the window closed: the changes were written but not saved.
  bool save_failed() const { return save_failed_; }

 private:
  void Load();
  bool LoadBatch(std::size_t from, std::size_t to);  // false: the store could not be read
  bool Cancelled();

  Library& lib_;
  std::vector<std::string> keys_;  // upper-case IDs, in load order
  std::optional<platform::NamedEvent> cancel_;
  std::atomic<bool> stop_{false};
  std::size_t next_ = 0;  // the loader's position; read by others only after the join
  std::mutex mu_;
  std::map<std::string, ProfileMap> loaded_;  // GUARDED_BY(mu_); entries never change once in
  bool complete_ = false;                     // GUARDED_BY(mu_)
  std::thread loader_;
  bool save_failed_ = false;  // the window's thread
};

}  // namespace kex::keyledger
