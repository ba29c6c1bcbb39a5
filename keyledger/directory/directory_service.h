// DirectoryService: what a process in directory mode runs for directory
// accounts: the passes (on the sync thread, or asked for by the settings
// dialog and the tools) and the password check.
//
// Thread-safety: every method may be called from any thread, with no lock
// of the account library held (passes and checks go to the network).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "keyledger/directory/directory_login.h"
#include "keyledger/directory/directory_pass.h"
#include "keyledger/directory/settings_access.h"
#include "keyledger/directory/sync_thread.h"
#include "platform/named_mutex.h"

namespace kex::keyledger::directory {

// The machine-wide lock that keeps passes of all processes apart.
inline constexpr std::string_view kPassMutexName = "Kex_Directory_Pass";

class DirectoryService {
 public:
  struct Options {
    DirectoryPass::SourceFactory sources;  // empty: LDAP
    DirectoryLogin::Options login;
    std::function<void(std::string_view)> trace;  // may be empty
    std::chrono::milliseconds minute{60000};     // the sync thread's minute (tests shorten it)
  };

  // REQUIRES: `butler` runs in directory mode; `butler`, `settings` and
  // `clock` outlive the service.
  static Result<std::unique_ptr<DirectoryService>> Create(CMyButler& butler, SettingsAccess& settings,
                                                          const platform::DataRoot& root,
                                                          const platform::Clock& clock, Options options);
  ~DirectoryService();  // Stop()

  // Starts the sync thread; with `first_now` a full pass runs at once.
  void Start(bool first_now);
  void Stop();

  // The outcome of the pass Start(first_now = true) ran, waiting up to `wait`
  // for it to end; nullopt when Start had no first pass to run, or it has
  // not ended within the wait. A tool that asks for a pass just after the
  // library started uses it instead of reading the directory twice.
  std::optional<PassOutcome> FirstPassOutcome(std::chrono::milliseconds wait);

  // One pass now; waits up to `wait` for another process's pass.
  PassOutcome Synchronise(bool full, std::chrono::milliseconds wait = std::chrono::seconds(10));
  LoginCheck CheckPassword(std::string_view guid_text, std::string_view id, std::string_view password,
                           bool case_sensitive, Status* why);
  // The settings were saved: the next check reads them again.
  void SettingsChanged();

  SyncThread& sync_thread() { return *sync_; }

 private:
  DirectoryService() = default;

  CMyButler* butler_ = nullptr;
  SettingsAccess* settings_ = nullptr;
  std::function<void(std::string_view)> trace_;
  std::unique_ptr<platform::NamedMutex> machine_lock_;
  std::unique_ptr<DirectoryPass> pass_;
  std::unique_ptr<DirectoryLogin> login_;
  // What the sync thread tells of its first pass.
  std::mutex first_mu_;
  std::condition_variable first_cv_;
  bool first_pending_ = false;                // GUARDED_BY(first_mu_)
  std::optional<PassOutcome> first_outcome_;  // GUARDED_BY(first_mu_)
  std::unique_ptr<SyncThread> sync_;
};

}  // namespace kex::keyledger::directory
