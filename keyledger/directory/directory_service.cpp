/*
 * Builds the directory service and connects its parts. Create takes the machine-wide pass mutex,
 * builds the pass runner and the login checker, and gives the sync thread hooks that call back
 * into the service through a raw pointer. Start arms a one-shot slot that the done hook fills with
 * the first pass's outcome and signals. FirstPassOutcome waits on that slot, and Stop releases any
 * waiter. Synchronise and CheckPassword pass straight through to the pass runner and the login
 * checker.
 */
#include "keyledger/directory/directory_service.h"

#include "keyledger/directory/ldap_source.h"

namespace kex::keyledger::directory {

Result<std::unique_ptr<DirectoryService>> DirectoryService::Create(CMyButler& butler, SettingsAccess& settings,
                                                                   const platform::DataRoot& root,
                                                                   const platform::Clock& clock, Options options) {
  // A failure to open the named mutex fails Create before anything else is built.
  Result<platform::NamedMutex> lock = platform::NamedMutex::Create(root, kPassMutexName);
  if (!lock.ok()) return lock.status();
  std::unique_ptr<DirectoryService> service(new DirectoryService());
  service->butler_ = &butler;
  service->settings_ = &settings;
  service->trace_ = std::move(options.trace);
  service->machine_lock_ = std::make_unique<platform::NamedMutex>(std::move(lock.value()));
  DirectoryPass::SourceFactory sources = options.sources;
  if (!sources) {
    // The default factory captures `clock` by reference, so the clock must outlive every source it
    // makes.
    sources = [&clock] { return std::make_unique<LdapDirectorySource>(clock); };
  }
  service->pass_ =
      std::make_unique<DirectoryPass>(butler, settings, std::move(sources), clock, service->machine_lock_.get());
  service->login_ = std::make_unique<DirectoryLogin>(settings, clock, options.login);
  // The hooks capture this raw pointer rather than the unique_ptr, which is moved out to the
  // caller. This is sound because the object stays on the heap at one address.
  DirectoryService* self = service.get();
  SyncThread::Hooks hooks;
  hooks.interval_minutes = [self] {
    Result<DirectorySettings> s = self->settings_->Load();
    // Gives 0 when the settings cannot be loaded or automatic sync is off. Otherwise it gives only
    // the low byte of the interval: 0x01020304 gives 4, and 300 (0x12C) gives 44.
    return s.ok() && s->server.automatic ? s->server.interval_minutes & 0xFF : 0;
  };
  hooks.busy = [self] { return self->butler_->busy(); };
  // The thread does not wait for another process's pass: that one covers
  // the same window.
  hooks.pass = [self](bool full) { return self->pass_->Run(full); };
  hooks.done = [self](const PassOutcome& o) {
    if (self->trace_) self->trace_("directory pass " + Describe(o));
    {
      std::lock_guard lock(self->first_mu_);
      // Only the first pass after Start(true) is recorded; every later pass returns here and
      // leaves the stored outcome alone.
      if (!self->first_pending_) return;
      self->first_pending_ = false;
      self->first_outcome_ = o;
    }
    // The notify comes after the lock is released, so woken waiters can take first_mu_ at once.
    self->first_cv_.notify_all();
  };
  hooks.minute = options.minute;
  service->sync_ = std::make_unique<SyncThread>(std::move(hooks));
  return service;
}

DirectoryService::~DirectoryService() { Stop(); }

void DirectoryService::Start(bool first_now) {
  {
    std::lock_guard lock(first_mu_);
    // With first_now false, nothing is pending, so FirstPassOutcome returns nullopt at once
    // instead of waiting.
    first_pending_ = first_now;
    first_outcome_.reset();
  }
  sync_->Start(first_now);
}

std::optional<PassOutcome> DirectoryService::FirstPassOutcome(std::chrono::milliseconds wait) {
  std::unique_lock lock(first_mu_);
  // The predicate guards against spurious wakeups. On timeout, first_outcome_ is still empty, so
  // the caller gets nullopt.
  first_cv_.wait_for(lock, wait, [this] { return !first_pending_; });
  return first_outcome_;
}

void DirectoryService::Stop() {
  if (sync_) sync_->Stop();
  {
    std::lock_guard lock(first_mu_);
    // Clearing the pending flag lets any FirstPassOutcome caller return now, with nullopt if no
    // pass has ended.
    first_pending_ = false;
  }
  first_cv_.notify_all();
}

PassOutcome DirectoryService::Synchronise(bool full, std::chrono::milliseconds wait) {
  // An explicit pass never touches first_outcome_, so FirstPassOutcome keeps reporting the
  // start-up pass.
  PassOutcome o = pass_->Run(full, wait);
  if (trace_) trace_("directory pass " + Describe(o));
  return o;
}

LoginCheck DirectoryService::CheckPassword(std::string_view guid_text, std::string_view id, std::string_view password,
                                           bool case_sensitive, Status* why) {
  return login_->Check(guid_text, id, password, case_sensitive, why);
}

void DirectoryService::SettingsChanged() { login_->Forget(); }

}  // namespace kex::keyledger::directory
