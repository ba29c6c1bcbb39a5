#include "keyledger/api/library.h"

#include "common/crypto/random.h"

#include <unistd.h>

#include <cstring>

#include "common/keyset/capi.h"
#include "common/keyset/key_files.h"
#include "keyledger/api/server_recording.h"
#include "keyledger/api/checked_dialog_host.h"
#include "keyledger/api/texts.h"
#include "platform/broadcast.h"
#include "platform/debug_output.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace kex::keyledger {

Library& Library::Get() {
  // Destroyed when the library unloads or the process exits: Shutdown runs
  // then and may still save the store, which needs the crypto module; set up
  // first, the crypto module is torn down after the library.
  static const bool crypto_ready = (crypto::InitializeCrypto(), true);
  (void)crypto_ready;
  static Library library;
  return library;
}

Library::~Library() { Shutdown(); }

bool Library::Initialize() {
  std::lock_guard<std::mutex> guard(mu_);
  if (!root_) {
    Result<platform::DataRoot> root = platform::DataRoot::OpenDefault();
    if (!root.ok()) {
      platform::DebugOutput("Keyledger: " + root.status().ToString() + "\n");
      return false;
    }
    root_.emplace(std::move(root).value());
  }
  if (!interface_mutex_) {
    Result<platform::NamedMutex> m = platform::NamedMutex::Create(*root_, kInterfaceMutexName);
    if (!m.ok()) return false;
    interface_mutex_.emplace(std::move(m).value());
  }
  if (!shared_) {
    Result<platform::SharedMemory> shared = OpenLibraryData(*root_);
    if (!shared.ok()) return false;
    shared_.emplace(std::move(shared).value());
    trace_ = std::make_unique<Trace>(*root_, &data());
  }
  if (!TakeMutex(*interface_mutex_)) return false;
  struct Unlock {
    platform::NamedMutex& m;
    ~Unlock() { (void)m.Unlock(); }
  } unlock{*interface_mutex_};

  if (!init_event_) {
    Result<platform::NamedEvent> e = data().init_count != 0
                                         ? platform::NamedEvent::OpenExisting(*root_, kInitEventName)
                                         : platform::NamedEvent::Create(*root_, kInitEventName,
                                                                        platform::NamedEvent::ResetMode::kManual, true);
    if (!e.ok()) {
      e = platform::NamedEvent::Create(*root_, kInitEventName, platform::NamedEvent::ResetMode::kManual, true);
    }
    if (e.ok()) init_event_.emplace(std::move(e).value());
  }
  ++data().init_count;
  ++process_inits_;
  if (update_message_ == 0) {
    Result<uint32_t> id = platform::RegisterMessage(*root_, kUpdateMessageName);
    if (id.ok()) update_message_ = *id;
  }
  safe_mode_ = platform::IsSafeMode(*root_);
  if (safe_mode_) return false;

  if (!directory_settings_) {
    Result<std::unique_ptr<directory::SettingsAccess>> access = directory::SettingsAccess::Open(*root_);
    if (access.ok()) {
      directory_settings_ = std::move(access.value());
    } else {
      trace_->Add("Directory settings unavailable: " + access.status().ToString());
    }
  }
  if (!butler_) {
    ButlerOptions options;
    // Decided once, when the store object is made; fixed for the process.
    options.directory_mode = directory_settings_ != nullptr && directory_settings_->ModeConfigured();
    options.clock = clock_;
    options.trace = [this](std::string_view text) { trace_->Add(text); };
    options.cipher_factory = [this] {
      CapiOptions capi;
      capi.trace = [this](std::string_view text) { trace_->Add(text); };
      return std::unique_ptr<KeySetCipher>(std::make_unique<CMyCAPI>(*root_, capi));
    };
    trace_->ReloadSwitch();
    // The key containers are shared with the suite's group when it exists.
    OpenMachineKeyFiles(*root_, KeyFileAccess::ForGroup(kKeyGroup));
    butler_ = CMyButler::Open(*root_, std::move(options));
    if (butler_->probe_result() >= 0) data().registry_probe = butler_->probe_result();
    // Opening the store has just read the registry copy; a copy that could
    // not be read is tried again by the next export.
    reload_pending_ = !butler_->usable();
    data().loaded_revision = butler_->revision();
    if (butler_->directory_mode()) StartDirectory();
  }
  if (!sweep_) {
    sweep_ = std::make_unique<SweepThread>(*butler_, *clock_, [this](const platform::SystemTime& now) {
      // Each pass first checks the current user, under the interface mutex.
      if (!TakeMutex(*interface_mutex_)) return;
      if (const std::optional<std::string> id = CurrentId()) (void)butler_->CheckExpiry(*id, now);
      (void)interface_mutex_->Unlock();
    });
    sweep_->Start();
  }
  initialized_ = true;
  return true;
}

void Library::StartDirectory() {
  directory::DirectoryService::Options options;
  options.trace = [this](std::string_view text) { trace_->Add(text); };
  Result<std::unique_ptr<directory::DirectoryService>> service =
      directory::DirectoryService::Create(*butler_, *directory_settings_, *root_, *clock_, std::move(options));
  if (!service.ok()) {
    trace_->Add("Directory accounts unavailable: " + service.status().ToString());
    return;
  }
  directory_ = std::move(service.value());
  // The process that made the shared store runs a full pass at once; the
  // others' first pass is full too (their working maps are empty).
  directory_->Start(butler_->directory_pass_due());
}

bool Library::StopSweep() {
  std::lock_guard<std::mutex> guard(mu_);
  if (!sweep_) return false;
  const bool ran = sweep_->Stop();
  sweep_.reset();
  return ran;
}

void Library::Shutdown() {
  std::lock_guard<std::mutex> guard(mu_);
  if (directory_) {
    directory_->Stop();
    directory_.reset();
  }
  if (sweep_) {
    sweep_->Stop();
    sweep_.reset();
  }
  if (butler_) {
    (void)butler_->SaveIfDirty();
    butler_.reset();
  }
  // Opened on this load's data root: the next load may have another one.
  directory_settings_.reset();
  if (interface_mutex_ && shared_ && process_inits_ > 0 && TakeMutex(*interface_mutex_)) {
    LibraryData& d = data();
    d.init_count -= process_inits_;
    if (d.init_count < 1) {
      d.init_count = 0;
      if (init_event_) init_event_->Reset();
    }
    const int32_t me = static_cast<int32_t>(::getpid());
    if (d.saved_1000_pid == me) {
      std::memset(d.saved_1000, 0, sizeof d.saved_1000);
      d.saved_1000_pid = 0;
    }
    if (d.saved_1002_pid == me) {
      std::memset(d.saved_1002, 0, sizeof d.saved_1002);
      d.saved_1002_pid = 0;
    }
    if (d.login_busy_pid == me) d.login_busy_pid = 0;
    (void)interface_mutex_->Unlock();
  }
  process_inits_ = 0;
  initialized_ = false;
  reload_pending_ = true;
  SetEmailCallback(nullptr);
  ReleaseRecordingPackage();
  // Everything of this load goes; a later InitialPassword starts afresh.
  trace_.reset();
  init_event_.reset();
  shared_.reset();
  interface_mutex_.reset();
  root_.reset();
  update_message_ = 0;
  safe_mode_ = false;
}

uint16_t Library::ReloadIfPending() {
  if (!butler_) return PW_ERROR_LOCK;
  if (!reload_pending_ && butler_->usable()) return PW_ERROR_OK;
  if (reload_pending_) trace_->ReloadSwitch();
  // Reads the copy again when it is new to this process (or could not be
  // read before: it may have been repaired since).
  const Status s = butler_->Refresh();
  data().loaded_revision = butler_->revision();
  if (s.ok()) {
    reload_pending_ = false;
    refused_reason_.clear();
    return PW_ERROR_OK;
  }
  if (s.ToString() != refused_reason_) {
    refused_reason_ = s.ToString();
    trace_->Add("Store not available: " + refused_reason_);
    platform::DebugOutput("Keyledger: " + refused_reason_ + "\n");
  }
  return PW_ERROR_LOCK;
}

DialogHost* Library::host() const { return ActiveDialogHost(); }

bool Library::LocksHeldByCallingThread() {
  if (interface_mutex_ && interface_mutex_->HeldByCallingThread()) return true;
  return butler_ && butler_->LockedByCallingThread();
}

int Library::RegistryProbe() {
  const int probe = data().registry_probe;
  return probe < 0 ? 3 : probe;
}

void Library::Notify(int64_t lparam) {
  if (update_message_ != 0) (void)platform::Broadcast(*root_, update_message_, kUpdateMessageWParam, lparam);
}

void Library::MakeCurrentUser(std::string_view id, std::string_view password) {
  (void)butler_->SetCurrentUser(id, password);
  CurrentUserCache& c = data().current;
  c = CurrentUserCache{};
  AccountInfo info;
  if (butler_->GetAccountInfo(id, kPagesInUse, &info) != StoreResult::kOk) return;
  c.valid = 1;
  platform::text::CopyToField(c.id, info.id);
  platform::text::CopyToField(c.password, password);
  platform::text::CopyToField(c.hint, info.hint);
  c.level = info.level;
  c.disabled = info.disabled;
  c.word134 = info.word134;
  std::memcpy(c.settings, info.settings.data(), sizeof c.settings);
  for (std::size_t p = 0; p < info.pages.size() && p < kPagesInUse; ++p) c.pages[p] = info.pages[p];
}

std::optional<std::string> Library::CurrentId() {
  const CurrentUserCache& c = data().current;
  if (!c.valid) return std::nullopt;
  return std::string(platform::text::FieldView(c.id));
}

}  // namespace kex::keyledger
