// CMyButler: opening the block, the registry copy, the header pairs, the
// version and the templates.
#include "keyledger/store/butler.h"

#include "keyledger/store/account_index.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "keyledger/store/block_access.h"
#include "keyledger/store/butler_hold.h"
#include "keyledger/store/copy_state.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/store_lock.h"
#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {

using platform::text::CopyToField;
using platform::text::FieldView;

std::unique_ptr<CMyButler> CMyButler::Open(const platform::DataRoot& root,
                                           ButlerOptions options) {
  std::unique_ptr<CMyButler> butler(new CMyButler(root, std::move(options)));
  butler->OpenBlock(root);
  return butler;
}

CMyButler::CMyButler(const platform::DataRoot& root, ButlerOptions options)
    : options_(std::move(options)) {
  if (options_.clock == nullptr) options_.clock = &platform::Clock::System();
  cipher_ = options_.cipher;
  if (cipher_ == nullptr && options_.cipher_factory) {
    owned_cipher_ = options_.cipher_factory();
    cipher_ = owned_cipher_.get();
  }
  registry_ = options_.registry;
  if (registry_ == nullptr) {
    Result<std::unique_ptr<platform::Registry>> hklm =
        platform::Registry::Open(root, platform::Hive::kLocalMachine);
    if (hklm.ok()) {
      owned_registry_ = std::move(hklm).value();
      registry_ = owned_registry_.get();
    } else {
      load_status_ = hklm.status();
    }
  }
}

CMyButler::~CMyButler() = default;

void CMyButler::OpenBlock(const platform::DataRoot& root) {
  Result<platform::NamedMutex> store_mutex = platform::NamedMutex::Create(root, kStoreMutexName);
  if (!store_mutex.ok()) {
    open_status_ = store_mutex.status();
    store_status_ = open_status_;
    return;
  }
  store_mutex_.emplace(std::move(store_mutex).value());
  Result<platform::NamedMutex> registry_mutex =
      platform::NamedMutex::Create(root, kRegistryMutexName);
  if (!registry_mutex.ok()) {
    open_status_ = registry_mutex.status();
    store_status_ = open_status_;
    return;
  }
  registry_mutex_.emplace(std::move(registry_mutex).value());

  MutexHold hold(&*store_mutex_);
  if (!hold.held()) {
    open_status_ = Status::Busy("the store mutex could not be taken");
    store_status_ = open_status_;
    return;
  }
  Result<platform::SharedMemory> mapping =
      platform::SharedMemory::CreateOrOpen(root, kBlockName, kBlockSize);
  if (!mapping.ok()) {
    open_status_ = mapping.status();
    store_status_ = open_status_;
    return;
  }
  mapping_.emplace(std::move(mapping).value());
  block_ = static_cast<StoreBlock*>(mapping_->data());
  block_existed_ = mapping_->existed();

  if (!block_existed_) {
    // A new block comes zero-filled from the platform; it holds no copy yet.
    std::memcpy(block_->header.version, kNewBlockVersion, sizeof(kNewBlockVersion));
    SetBlockHoldsCopy(*block_, false);
    (void)RaiseCopyGeneration(*block_);
  }
  // Fills a block that does not hold the copy yet (the new one above, or one
  // whose creator could not read the copy); reads the lists in any case.
  (void)SyncLocked();
  if (!block_existed_ && registry_ != nullptr) probe_result_ = ProbeRegistry(*registry_);
}

Status CMyButler::last_load_status() const {
  MutexHold hold(store_mutex());
  return load_status_;
}

bool CMyButler::LockedByCallingThread() const {
  return (store_mutex_ && store_mutex_->HeldByCallingThread()) ||
         (registry_mutex_ && registry_mutex_->HeldByCallingThread());
}

Status CMyButler::store_status() const {
  MutexHold hold(store_mutex());
  if (block_ == nullptr) return open_status_.ok() ? Status::Busy("the store is not available") : open_status_;
  return store_status_;
}

// REQUIRES: the store mutex is held and the block is mapped.
RegistryCopyContext CMyButler::ContextLocked(bool fill_block) {
  RegistryCopyContext ctx;
  ctx.registry = registry_;
  ctx.cipher = cipher_;
  ctx.key_set = key_set_.load();
  ctx.block = block_;
  ctx.block_created = fill_block;
  ctx.lists = &lists_;
  ctx.directory_mode = options_.directory_mode;
  ctx.clock = options_.clock;
  ctx.trace = options_.trace;
  return ctx;
}

namespace {

std::string DataKeyText(bool directory_mode) {
  return std::string("HKLM\\") + (directory_mode ? kDirectoryDataKey : kLocalDataKey);
}

// The reason a stored copy is refused, for store_status().
Status Unreadable(bool directory_mode, const Status& why) {
  return Status::Corruption("the account store under " + DataKeyText(directory_mode) +
                            " cannot be read (" + why.ToString() +
                            "); it is left untouched and nothing is written until it is repaired or set aside");
}

}  // namespace

// REQUIRES: the store mutex is held and the block is mapped.
Status CMyButler::LoadLocked(bool fill_block) {
  if (registry_ == nullptr || cipher_ == nullptr) {
    load_status_ = Status::InvalidArgument(registry_ == nullptr
                                               ? "the registry could not be opened"
                                               : "no cipher for the registry copy");
    return load_status_;
  }
  MutexHold registry_hold(&*registry_mutex_);
  if (!registry_hold.held()) {
    load_status_ = Status::Busy("the registry mutex could not be taken");
    return load_status_;
  }
  // Host information lives in this process only: it follows its DVR's name
  // through a new reading of the list.
  std::map<std::string, std::vector<uint8_t>> host_info;
  for (DvrEntry& e : lists_.dvrs) {
    if (!e.host_info.empty()) host_info[platform::text::ToUpper(e.name)] = std::move(e.host_info);
  }
  RegistryCopyContext ctx = ContextLocked(fill_block);
  const uint64_t counter_before = ChangeCounter(*block_);
  const uint64_t generation_before = CopyGeneration(*block_);
  Result<LoadOutcome> loaded = LoadRegistryCopy(ctx);
  if (fill_block) {
    // The image may have brought a stored counter: never reuse one.
    RaiseChangeCounterAbove(*block_, counter_before);
    if (loaded.ok() || loaded.status().IsNotFound()) {
      StampAfterImage(*block_, generation_before);
    } else {
      std::memcpy(reinterpret_cast<uint8_t*>(&block_->header) + kCopyGenerationOffset, &generation_before,
                  sizeof generation_before);
      SetBlockHoldsCopy(*block_, false);
    }
  }
  key_set_.store(ctx.key_set);
  if (options_.directory_mode && fill_block &&
      ((loaded.ok() && loaded->directory_sync_pending) || loaded.status().IsNotFound())) {
    directory_pass_due_.store(true);
  }
  if (loaded.ok()) {
    revision_.store(loaded->revision);
    // An upgraded copy that could not be saved at once stays to be saved;
    // one that was saved is news for the other processes.
    if (loaded->upgraded && !loaded->saved) dirty_.store(true);
    if (loaded->saved) (void)RaiseCopyGeneration(*block_);
    load_status_ = Status::Ok();
  } else if (loaded.status().IsNotFound()) {
    // No copy: the stored lists are empty (a copy set aside since this
    // process read it takes its lists with it).
    if (!fill_block) lists_ = StoreLists{};
    load_status_ = loaded.status();
  } else {
    load_status_ = loaded.status();
  }
  // Whatever the loader left in the DVR list, the name index follows it.
  RebuildDvrIndex(lists_);
  for (DvrEntry& e : lists_.dvrs) {
    auto it = host_info.find(platform::text::ToUpper(e.name));
    if (it != host_info.end()) e.host_info = std::move(it->second);
  }
  if (load_status_.ok() || load_status_.IsNotFound()) lists_generation_ = CopyGeneration(*block_);
  return load_status_;
}

// REQUIRES: the store mutex is held and the block is mapped.
Status CMyButler::SyncLocked() {
  if (!BlockHoldsCopy(*block_)) {
    (void)LoadLocked(/*fill_block=*/true);
  } else if (CopyGeneration(*block_) != lists_generation_) {
    (void)LoadLocked(/*fill_block=*/false);
  }
  store_status_ = WritableLocked();
  usable_.store(store_status_.ok());
  return store_status_;
}

// REQUIRES: the store mutex is held and the block is mapped.
Status CMyButler::WritableLocked() const {
  if (BlockHoldsCopy(*block_) && CopyGeneration(*block_) == lists_generation_) return Status::Ok();
  if (!load_status_.ok() && !load_status_.IsNotFound()) return Unreadable(options_.directory_mode, load_status_);
  return Status::Busy("the stored copy has not been read");
}

// REQUIRES: the store mutex is held and the block is mapped.
Status CMyButler::SaveLocked() {
  KEX_RETURN_IF_ERROR(WritableLocked());
  if (registry_ == nullptr || cipher_ == nullptr) {
    return Status::InvalidArgument(registry_ == nullptr ? "the registry could not be opened"
                                                        : "no cipher for the registry copy");
  }
  MutexHold registry_hold(&*registry_mutex_);
  if (!registry_hold.held()) return Status::Busy("the registry mutex could not be taken");
  RegistryCopyContext ctx = ContextLocked(!block_existed_);
  Status saved = SaveRegistryCopy(ctx, revision_.load());
  key_set_.store(ctx.key_set);
  if (saved.ok()) {
    dirty_.store(false);
    lists_generation_ = RaiseCopyGeneration(*block_);
  }
  return saved;
}

// REQUIRES: the store mutex is held and the block is mapped.
StoreResult CMyButler::PublishLocked() {
  dirty_.store(true);
  return SaveLocked().ok() ? StoreResult::kOk : StoreResult::kNotSaved;
}

StoreResult CMyButler::PublishHandingOverLocked(Hold& hold) {
  dirty_.store(true);
  if (!WritableLocked().ok() || registry_ == nullptr || cipher_ == nullptr) return StoreResult::kNotSaved;
  MutexHold registry_hold(&*registry_mutex_);
  if (!registry_hold.held()) return StoreResult::kNotSaved;
  RegistryCopyContext ctx = ContextLocked(!block_existed_);
  const Result<PreparedCopy> prepared = PrepareRegistryCopy(ctx, revision_.load());
  if (!prepared.ok()) return StoreResult::kNotSaved;
  // Announced before the block is given back; the registry mutex stays held
  // until the copy is written, so whoever reads the lists for this new
  // generation reads the ones written here.
  lists_generation_ = RaiseCopyGeneration(*block_);
  dirty_.store(false);
  ctx.block = nullptr;
  ctx.lists = nullptr;
  hold.Release();

  // From here on only the registry mutex is held: neither the block nor
  // the lists may be used.
  const Status written = WritePreparedCopy(ctx, *prepared);
  key_set_.store(ctx.key_set);
  if (!written.ok()) {
    dirty_.store(true);
    return StoreResult::kNotSaved;
  }
  return StoreResult::kOk;
}

Status CMyButler::Save() {
  Hold hold(*this);
  if (!hold.ok()) return Status::Busy("the store is not available");
  return SaveLocked();
}

Status CMyButler::SaveIfDirty() {
  Hold hold(*this);
  if (!hold.ok()) return Status::Busy("the store is not available");
  return dirty_.load() ? SaveLocked() : Status::Ok();
}

Status CMyButler::Reload() {
  Hold hold(*this);
  if (!hold.ok()) return Status::Busy("the store is not available");
  const Status loaded = LoadLocked(/*fill_block=*/!block_existed_);
  store_status_ = WritableLocked();
  usable_.store(store_status_.ok());
  return loaded.IsNotFound() ? Status::Ok() : loaded;
}

Status CMyButler::Refresh() {
  Hold hold(*this);
  if (!hold.ok()) return store_status_.ok() ? Status::Busy("the store is not available") : store_status_;
  return store_status_;
}

Status CMyButler::SetAsideUnreadableCopy(std::string* moved_to) {
  Hold hold(*this);
  if (!hold.ok()) return Status::Busy("the store is not available");
  if (store_status_.ok() || load_status_.ok() || load_status_.IsNotFound() || registry_ == nullptr) {
    return Status::InvalidArgument("the stored copy is not unreadable: nothing to set aside");
  }
  MutexHold registry_hold(&*registry_mutex_);
  if (!registry_hold.held()) return Status::Busy("the registry mutex could not be taken");
  const std::string key(options_.directory_mode ? kDirectoryDataKey : kLocalDataKey);
  const platform::SystemTime t = platform::LocalNow(*options_.clock);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, ".unreadable-%04u%02u%02u-%02u%02u%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  const std::string target = key + stamp;
  Result<std::vector<std::string>> names = registry_->ValueNames(key);
  if (!names.ok()) return names.status();
  {
    Result<platform::Registry::Transaction> tx = registry_->Begin();
    if (!tx.ok()) return tx.status();
    if (Result<bool> made = registry_->CreateKey(target); !made.ok()) return made.status();
    for (const std::string& name : *names) {
      Result<platform::RegistryValue> v = registry_->QueryValue(key, name);
      if (!v.ok()) return v.status();
      KEX_RETURN_IF_ERROR(registry_->SetValue(target, name, v->type, v->data));
      KEX_RETURN_IF_ERROR(registry_->DeleteValue(key, name));
    }
    KEX_RETURN_IF_ERROR(tx->Commit());
  }
  if (moved_to != nullptr) *moved_to = "HKLM\\" + target;
  if (options_.trace) options_.trace("Unreadable stored copy moved to HKLM\\" + target);
  // Every process reads the (now missing) copy again: the store starts empty.
  SetBlockHoldsCopy(*block_, false);
  (void)RaiseCopyGeneration(*block_);
  return SyncLocked();
}

StoreResult CMyButler::WithStore(const std::function<void(StoreBlock&, StoreLists&)>& fn) {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  fn(*block_, lists_);
  BumpChangeCounter(*block_);  // `fn` may have added, moved or renamed records
  RebuildDvrIndex(lists_);
  return PublishLocked();
}

StoreResult CMyButler::BuildDefaultStore(const FirstRunInfo& info) {
  if (!IsValidFirstRun(info)) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  const uint64_t counter_before = ChangeCounter(*block_);
  const uint64_t generation_before = CopyGeneration(*block_);
  FillDefaultStore(*block_, lists_, info, options_.directory_mode);
  // The new header carries none of the processes' words: put them back.
  RaiseChangeCounterAbove(*block_, counter_before);
  StampAfterImage(*block_, generation_before);
  lists_generation_ = CopyGeneration(*block_);
  revision_.store(kCurrentRevision);
  return PublishLocked();
}

StoreResult CMyButler::SetPair(char* id_field, char* password_field, std::string_view id,
                               std::string_view password) {
  if (id.size() > kMaxIdLength || password.size() > kMaxPasswordLength) return StoreResult::kInvalidArgument;
  static_assert(sizeof(StoreHeader::current_id) == 33 && sizeof(StoreHeader::restart_id) == 33);
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  CopyToField(id_field, 33, id);
  CopyToField(password_field, 33, password);
  dirty_.store(true);
  return StoreResult::kOk;
}

StoreResult CMyButler::GetPair(const char* id_field, const char* password_field, IdPassword* out) {
  if (out == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  *out = IdPassword{std::string(FieldView(id_field, 33)), std::string(FieldView(password_field, 33))};
  return StoreResult::kOk;
}

StoreResult CMyButler::SetCurrentUser(std::string_view id, std::string_view password) {
  if (block_ == nullptr) return StoreResult::kLockFailed;
  return SetPair(block_->header.current_id, block_->header.current_password, id, password);
}

StoreResult CMyButler::GetCurrentUser(IdPassword* out) {
  if (block_ == nullptr) return StoreResult::kLockFailed;
  return GetPair(block_->header.current_id, block_->header.current_password, out);
}

StoreResult CMyButler::SetRestartUser(std::string_view id, std::string_view password) {
  if (block_ == nullptr) return StoreResult::kLockFailed;
  return SetPair(block_->header.restart_id, block_->header.restart_password, id, password);
}

StoreResult CMyButler::GetRestartUser(IdPassword* out) {
  if (block_ == nullptr) return StoreResult::kLockFailed;
  return GetPair(block_->header.restart_id, block_->header.restart_password, out);
}

StoreResult CMyButler::SetAutoLogin(bool enabled, std::string_view id, std::string_view password) {
  if (id.size() > kMaxIdLength || password.size() > kMaxPasswordLength) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  StoreHeader& h = block_->header;
  h.auto_login = enabled ? 1 : 0;
  CopyToField(h.auto_login_id, id);
  CopyToField(h.auto_login_password, password);
  dirty_.store(true);
  return StoreResult::kOk;
}

StoreResult CMyButler::GetAutoLogin(AutoLogin* out) {
  if (out == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  const StoreHeader& h = block_->header;
  *out = AutoLogin{h.auto_login != 0, std::string(FieldView(h.auto_login_id)),
                   std::string(FieldView(h.auto_login_password))};
  return StoreResult::kOk;
}

StoreResult CMyButler::GetVersion(StoreVersion* out) {
  if (out == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  uint16_t v[4];
  std::memcpy(v, block_->header.version, sizeof(v));
  *out = StoreVersion{(uint32_t{v[0]} << 16) | v[1], (uint32_t{v[2]} << 16) | v[3]};
  return StoreResult::kOk;
}

StoreResult CMyButler::GetTemplate(uint16_t level, PageSets* defaults, PageSets* editable) {
  const int li = LevelIndex(level);
  if (li < 0 || defaults == nullptr || editable == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  StoreHeader& h = block_->header;
  if (hold.Writable() == StoreResult::kOk) {
    LevelTemplate before[4];
    std::memcpy(before, h.templates, sizeof(before));
    RestoreBuiltinTemplatePages(h);
    if (std::memcmp(before, h.templates, sizeof(before)) != 0) dirty_.store(true);
  }
  for (int p = 0; p < kPagesInUse; ++p) {
    (*defaults)[p] = h.templates[li].pages[p].defaults;
    (*editable)[p] = h.templates[li].pages[p].editable;
  }
  return StoreResult::kOk;
}

bool CMyButler::IdsCaseSensitive() {
  Hold hold(*this);
  if (!hold.ok()) return false;
  return CaseSensitiveLocked();
}

StoreResult CMyButler::GetOptionWord(uint16_t* out) {
  if (out == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  *out = OptionWord(*block_);
  return StoreResult::kOk;
}

StoreResult CMyButler::SetOptionWord(uint16_t value) {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  ::kex::keyledger::SetOptionWord(*block_, value);
  dirty_.store(true);
  return StoreResult::kOk;
}

bool CMyButler::CaseSensitiveLocked() const {
  return (OptionWord(*block_) & kOptionCaseSensitive) != 0;
}

int CMyButler::ProbeRegistryNow() { return registry_ != nullptr ? ProbeRegistry(*registry_) : 3; }

}  // namespace kex::keyledger
