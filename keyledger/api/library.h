// Library: the account library as one process sees it. Made by the first
// InitialPassword of the process, torn down when the library unloads (or the
// process ends).
//
// Machine-wide state lives in the shared library data (library_data.h),
// guarded by the interface mutex "G_REMOTE_Mem_Data"; the store by its own
// mutex (CMyButler). Lock order: interface mutex, store mutex, registry
// mutex; the trace lock is a leaf.
//
// Thread-safety: every method may be called from any thread. Members marked
// GUARDED_BY(interface mutex) are used only by the thread that holds it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "keyledger/api/dialog_host.h"
#include "keyledger/api/library_data.h"
#include "keyledger/api/result_map.h"
#include "keyledger/api/trace.h"
#include "keyledger/directory/directory_service.h"
#include "keyledger/directory/settings_access.h"
#include "keyledger/store/butler.h"
#include "keyledger/store/store_lock.h"
#include "keyledger/store/sweep_thread.h"
#include "platform/clock.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"

namespace kex::keyledger {

// Takes `mutex` with the store's rule (store_lock.h): without time-out
// unless the calling thread set a wait limit; an abandoned mutex counts as
// taken after a second wait.
inline bool TakeMutex(platform::NamedMutex& mutex) { return TakeStoreMutex(mutex); }

class Library {
 public:
  // The process's library (made on first use, not yet initialised).
  static Library& Get();

  // InitialPassword: true when the library is ready, false in safe mode or
  // when its data root or kernel objects cannot be made.
  bool Initialize();
  // PassFreeLibrary: stops the sweep thread; false when none ran.
  bool StopSweep();
  // Unload: stops the sweep, saves a dirty store, drops the butler, undoes
  // this process's initialisations and clears the saved records it wrote.
  void Shutdown();

  bool initialized() const { return initialized_; }
  bool safe_mode() const { return safe_mode_; }

  // Valid while initialized().
  const platform::DataRoot& root() const { return *root_; }
  LibraryData& data() { return Data(*shared_); }
  Trace& trace() { return *trace_; }
  CMyButler& butler() { return *butler_; }
  platform::NamedMutex& interface_mutex() { return *interface_mutex_; }

  // Frame step 3: the stored copy is read again when this process's reload
  // is pending, and a store whose stored copy cannot be read refuses:
  // PW_ERROR_LOCK (the reason goes to the trace and the debug output, once
  // per change of reason), else 0. REQUIRES: the interface mutex is held.
  uint16_t ReloadIfPending();
  // The registry probe result kept in the shared data (0-3).
  int RegistryProbe();

  // Broadcasts "KexPasswordUpdateMSG" with the given lParam.
  void Notify(int64_t lparam);

  // Makes the account the current user: cache and header pair.
  // REQUIRES: the interface mutex is held.
  void MakeCurrentUser(std::string_view id, std::string_view password);
  // The cached current user's ID, when someone is logged in.
  // REQUIRES: the interface mutex is held.
  std::optional<std::string> CurrentId();

  const platform::Clock& clock() const { return *clock_; }
  platform::SystemTime LocalNow() const { return platform::ToLocalSystemTime(clock_->Now()); }

  // The dialog host of this process: the one set with SetDialogHost, else
  // the dialog plugin's (loaded on first need); null: none.
  DialogHost* host() const;
  // True when the calling thread holds one of the library's mutexes.
  bool LocksHeldByCallingThread();

  // Directory accounts. The settings are there in both modes (the settings
  // dialog switches directory mode on); null when HKLM cannot be opened.
  directory::SettingsAccess* directory_settings() { return directory_settings_.get(); }
  // The passes and the password check; null unless this process runs in
  // directory mode.
  directory::DirectoryService* directory() { return directory_.get(); }

  // For tests: the clock the library and its store use (set before Initialize).
  void SetClockForTesting(const platform::Clock* clock) { clock_ = clock ? clock : &platform::Clock::System(); }

 private:
  Library() = default;
  ~Library();
  // Makes and starts the directory service. REQUIRES: mu_ held, the butler
  // in directory mode.
  void StartDirectory();

  std::mutex mu_;  // guards Initialize/Shutdown within the process
  bool initialized_ = false;
  bool safe_mode_ = false;
  int process_inits_ = 0;  // InitialPassword calls of this process not yet undone
  const platform::Clock* clock_ = &platform::Clock::System();

  std::optional<platform::DataRoot> root_;
  std::optional<platform::SharedMemory> shared_;
  std::optional<platform::NamedMutex> interface_mutex_;
  std::optional<platform::NamedEvent> init_event_;
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<CMyButler> butler_;
  std::unique_ptr<SweepThread> sweep_;
  std::unique_ptr<directory::SettingsAccess> directory_settings_;
  std::unique_ptr<directory::DirectoryService> directory_;
  uint32_t update_message_ = 0;
  bool reload_pending_ = true;  // GUARDED_BY(interface mutex)
  std::string refused_reason_;  // GUARDED_BY(interface mutex): the last reason told
};

}  // namespace kex::keyledger
