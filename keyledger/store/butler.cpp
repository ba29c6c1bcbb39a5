// CMyButler: opening the block, the registry copy, the header pairs, the
// version and the templates.
#include "keyledger/store/butler.h"

#include "keyledger/store/account_index.h"

#include <cstring>

#include "keyledger/store/block_access.h"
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
    return;
  }
  store_mutex_.emplace(std::move(store_mutex).value());
  Result<platform::NamedMutex> registry_mutex =
      platform::NamedMutex::Create(root, kRegistryMutexName);
  if (!registry_mutex.ok()) {
    open_status_ = registry_mutex.status();
    return;
  }
  registry_mutex_.emplace(std::move(registry_mutex).value());

  MutexHold hold(&*store_mutex_);
  if (!hold.held()) {
    open_status_ = Status::Busy("the store mutex could not be taken");
    return;
  }
  Result<platform::SharedMemory> mapping =
      platform::SharedMemory::CreateOrOpen(root, kBlockName, kBlockSize);
  if (!mapping.ok()) {
    open_status_ = mapping.status();
    return;
  }
  mapping_.emplace(std::move(mapping).value());
  block_ = static_cast<StoreBlock*>(mapping_->data());
  block_existed_ = mapping_->existed();

  if (block_existed_) {
    // Only the process-local lists come from the registry copy; the block
    // is as the other processes left it.
    (void)LoadLocked(/*block_created=*/false);
    return;
  }
  // A new block comes zero-filled from the platform.
  std::memcpy(block_->header.version, kNewBlockVersion, sizeof(kNewBlockVersion));
  (void)LoadLocked(/*block_created=*/true);
  if (registry_ != nullptr) probe_result_ = ProbeRegistry(*registry_);
}

Status CMyButler::last_load_status() const {
  MutexHold hold(store_mutex());
  return load_status_;
}

// REQUIRES: the store mutex is held and the block is mapped.
RegistryCopyContext CMyButler::ContextLocked(bool block_created) {
  RegistryCopyContext ctx;
  ctx.registry = registry_;
  ctx.cipher = cipher_;
  ctx.key_set = key_set_.load();
  ctx.block = block_;
  ctx.block_created = block_created;
  ctx.lists = &lists_;
  ctx.directory_mode = options_.directory_mode;
  ctx.clock = options_.clock;
  ctx.trace = options_.trace;
  ctx.directory = options_.directory;
  return ctx;
}

// REQUIRES: the store mutex is held and the block is mapped.
Status CMyButler::LoadLocked(bool block_created) {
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
  RegistryCopyContext ctx = ContextLocked(block_created);
  const uint64_t counter_before = ChangeCounter(*block_);
  Result<LoadOutcome> loaded = LoadRegistryCopy(ctx);
  // The image may have brought a stored counter: never reuse one.
  RaiseChangeCounterAbove(*block_, counter_before);
  key_set_.store(ctx.key_set);
  // Whatever the loader left in the DVR list, the name index follows it.
  RebuildDvrIndex(lists_);
  if (loaded.ok()) {
    revision_.store(loaded->revision);
    // An upgraded copy that could not be saved at once stays to be saved.
    if (loaded->upgraded && !loaded->saved) dirty_.store(true);
    load_status_ = Status::Ok();
  } else {
    load_status_ = loaded.status();
  }
  return load_status_;
}

// REQUIRES: the store mutex is held and the block is mapped.
Status CMyButler::SaveLocked() {
  if (registry_ == nullptr || cipher_ == nullptr) {
    return Status::InvalidArgument(registry_ == nullptr ? "the registry could not be opened"
                                                        : "no cipher for the registry copy");
  }
  MutexHold registry_hold(&*registry_mutex_);
  if (!registry_hold.held()) return Status::Busy("the registry mutex could not be taken");
  RegistryCopyContext ctx = ContextLocked(!block_existed_);
  Status saved = SaveRegistryCopy(ctx, revision_.load());
  key_set_.store(ctx.key_set);
  if (saved.ok()) dirty_.store(false);
  return saved;
}

Status CMyButler::Save() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return Status::Busy("the store is not available");
  return SaveLocked();
}

Status CMyButler::SaveIfDirty() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return Status::Busy("the store is not available");
  return dirty_.load() ? SaveLocked() : Status::Ok();
}

Status CMyButler::Reload() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return Status::Busy("the store is not available");
  return LoadLocked(/*block_created=*/!block_existed_);
}

bool CMyButler::WithStore(const std::function<void(StoreBlock&, StoreLists&)>& fn) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return false;
  fn(*block_, lists_);
  BumpChangeCounter(*block_);  // `fn` may have added, moved or renamed records
  return true;
}

uint16_t CMyButler::BuildDefaultStore(const FirstRunInfo& info) {
  if (!IsValidFirstRun(info)) return PW_ERROR_PARAM;
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  FillDefaultStore(*block_, lists_, info, options_.directory_mode);
  BumpChangeCounter(*block_);
  revision_.store(kCurrentRevision);
  dirty_.store(true);
  return SaveLocked().ok() ? PW_ERROR_OK : PW_ERROR_SAVE;
}

uint16_t CMyButler::SetPair(char* id_field, char* password_field, std::string_view id,
                            std::string_view password) {
  if (id.size() > kMaxIdLength || password.size() > kMaxPasswordLength) return PW_ERROR_PARAM;
  static_assert(sizeof(StoreHeader::current_id) == 33 && sizeof(StoreHeader::restart_id) == 33);
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  CopyToField(id_field, 33, id);
  CopyToField(password_field, 33, password);
  dirty_.store(true);
  return PW_ERROR_OK;
}

std::optional<IdPassword> CMyButler::GetPair(const char* id_field, const char* password_field) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return std::nullopt;
  return IdPassword{std::string(FieldView(id_field, 33)), std::string(FieldView(password_field, 33))};
}

uint16_t CMyButler::SetCurrentUser(std::string_view id, std::string_view password) {
  if (block_ == nullptr) return PW_ERROR_LOCK;
  return SetPair(block_->header.current_id, block_->header.current_password, id, password);
}

std::optional<IdPassword> CMyButler::GetCurrentUser() {
  if (block_ == nullptr) return std::nullopt;
  return GetPair(block_->header.current_id, block_->header.current_password);
}

uint16_t CMyButler::SetRestartUser(std::string_view id, std::string_view password) {
  if (block_ == nullptr) return PW_ERROR_LOCK;
  return SetPair(block_->header.restart_id, block_->header.restart_password, id, password);
}

std::optional<IdPassword> CMyButler::GetRestartUser() {
  if (block_ == nullptr) return std::nullopt;
  return GetPair(block_->header.restart_id, block_->header.restart_password);
}

uint16_t CMyButler::SetAutoLogin(bool enabled, std::string_view id, std::string_view password) {
  if (id.size() > kMaxIdLength || password.size() > kMaxPasswordLength) return PW_ERROR_PARAM;
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  StoreHeader& h = block_->header;
  h.auto_login = enabled ? 1 : 0;
  CopyToField(h.auto_login_id, id);
  CopyToField(h.auto_login_password, password);
  dirty_.store(true);
  return PW_ERROR_OK;
}

std::optional<AutoLogin> CMyButler::GetAutoLogin() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return std::nullopt;
  const StoreHeader& h = block_->header;
  return AutoLogin{h.auto_login != 0, std::string(FieldView(h.auto_login_id)),
                   std::string(FieldView(h.auto_login_password))};
}

std::optional<StoreVersion> CMyButler::GetVersion() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return std::nullopt;
  uint16_t v[4];
  std::memcpy(v, block_->header.version, sizeof(v));
  return StoreVersion{(uint32_t{v[0]} << 16) | v[1], (uint32_t{v[2]} << 16) | v[3]};
}

uint16_t CMyButler::GetTemplate(uint16_t level, PageSets* defaults, PageSets* editable) {
  const int li = LevelIndex(level);
  if (li < 0 || defaults == nullptr || editable == nullptr) return PW_ERROR_PARAM;
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  StoreHeader& h = block_->header;
  LevelTemplate before[4];
  std::memcpy(before, h.templates, sizeof(before));
  RestoreBuiltinTemplatePages(h);
  if (std::memcmp(before, h.templates, sizeof(before)) != 0) dirty_.store(true);
  for (int p = 0; p < kPagesInUse; ++p) {
    (*defaults)[p] = h.templates[li].pages[p].defaults;
    (*editable)[p] = h.templates[li].pages[p].editable;
  }
  return PW_ERROR_OK;
}

bool CMyButler::IdsCaseSensitive() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return false;
  return CaseSensitiveLocked();
}

std::optional<uint16_t> CMyButler::GetOptionWord() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return std::nullopt;
  return OptionWord(*block_);
}

uint16_t CMyButler::SetOptionWord(uint16_t value) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  ::kex::keyledger::SetOptionWord(*block_, value);
  dirty_.store(true);
  return PW_ERROR_OK;
}

bool CMyButler::CaseSensitiveLocked() const {
  return (OptionWord(*block_) & kOptionCaseSensitive) != 0;
}

}  // namespace kex::keyledger
