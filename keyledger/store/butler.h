// CMyButler: the account store of one process. It maps the shared block that
// every process of the data root sees, keeps the process-local lists (DVR
// list, DVR groups, e-mail entries, DVR privilege profiles) that travel with
// it in the registry copy, and applies the store's own rules: finding
// accounts, checking an account against a DVR, expiring accounts, adding,
// changing and deleting accounts, and building the default store.
//
// Locks: the block is guarded by the named store mutex, held by every method
// below for its whole run (the methods take it themselves). Loading and
// saving hold the registry mutex too, taken after the store mutex. Both are
// recursive for their owning thread. Because the store mutex is owned per
// thread, it also guards the process-local lists and the members of this
// object against the other threads of the process.
//
// Failures: a method that cannot take its lock, or runs on a butler whose
// block could not be mapped, returns PW_ERROR_LOCK (or the "not found" /
// "yes" answer its contract names). Nothing throws.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/keyset/key_set_cipher.h"
#include "keyledger/store/account_index.h"
#include "keyledger/store/account_info.h"
#include "keyledger/store/default_store.h"
#include "keyledger/store/dvr_commands.h"
#include "keyledger/store/dvr_rules.h"
#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "keyledger/store/registry_copy.h"
#include "keyledger/store/result_codes.h"
#include "platform/clock.h"
#include "platform/data_root.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/shared_memory.h"
#include "platform/status.h"

namespace kex::keyledger {

struct StoreImage;

struct ButlerOptions {
  // The store copy lives under the directory-mode key and hints are not
  // stored.
  bool directory_mode = false;
  // Time source handed to the registry copy; the system clock when null.
  // Not owned; must outlive the butler.
  const platform::Clock* clock = nullptr;
  // The cipher of the registry copy. Not owned; must outlive the butler.
  KeySetCipher* cipher = nullptr;
  // Makes the cipher when `cipher` is null; the butler owns what it returns.
  std::function<std::unique_ptr<KeySetCipher>()> cipher_factory;
  // HKLM. Not owned; must outlive the butler. Opened from the data root when
  // null.
  platform::Registry* registry = nullptr;
  // Receives the trace texts of loading and saving; may be empty.
  TraceFn trace;
  // Directory mode: builds the default directory store and synchronises
  // after a load. Not owned; may be null.
  DirectoryHooks* directory = nullptr;
};

// An ID with its password (the header's current-user and restart pairs).
struct IdPassword {
  std::string id;
  std::string password;
};

struct AutoLogin {
  bool enabled = false;
  std::string id;
  std::string password;
};

// The store version as handed out: part1 * 65536 + part2, part3 * 65536 + part4.
struct StoreVersion {
  uint32_t high = 0;
  uint32_t low = 0;
};

using PageSets = std::array<PrivilegeSet, kPagesInUse>;

// AddDvr's result besides the common codes: the name is taken.
inline constexpr uint16_t kDvrNameInUse = 1;
// AddAccount's result when the account's ID had DVR profiles already (they
// are kept; the record is added).
inline constexpr uint16_t kProfilesKept = 1;

class CMyButler {
 public:
  // Maps the block and, when this process creates it, fills it from the
  // registry copy; when it exists already, loads only the process-local
  // lists. Always returns a butler; when the block or its mutexes could not
  // be made, open_status() says why and every later operation fails its
  // lock.
  static std::unique_ptr<CMyButler> Open(const platform::DataRoot& root, ButlerOptions options);

  virtual ~CMyButler();
  CMyButler(const CMyButler&) = delete;
  CMyButler& operator=(const CMyButler&) = delete;

  // --- State -------------------------------------------------------------

  const Status& open_status() const { return open_status_; }
  bool available() const { return block_ != nullptr; }
  // True when the block existed before this butler mapped it.
  bool block_existed() const { return block_existed_; }
  bool directory_mode() const { return options_.directory_mode; }
  // Outcome of the last load of the registry copy (NotFound on a machine
  // without one).
  Status last_load_status() const;
  // Result of the registry probe (0-3), run by the process that creates the
  // block; -1 in a process that attached to an existing block.
  int probe_result() const { return probe_result_; }
  // The data revision loaded last (the current revision before any load).
  int revision() const { return revision_.load(); }
  // The key set of the registry copy in use.
  int key_set() const { return key_set_.load(); }

  // Set by every change of the block made through this butler, cleared by a
  // successful save.
  bool dirty() const { return dirty_.load(); }
  void MarkDirty() { dirty_.store(true); }
  // Set while a dialog edits the store.
  bool busy() const { return busy_.load(); }
  void set_busy(bool busy) { busy_.store(busy); }

  // --- Accounts: queries --------------------------------------------------

  // Index of the account with this ID (linear scan from record 0; without
  // regard to case unless the store's case option is set), or -1. An empty
  // ID names no account.
  int32_t FindAccount(std::string_view id);
  // The same on the hint field; an empty hint names no account.
  int32_t FindAccountByHint(std::string_view hint);
  // min(last index, 20,000), or -1 when the lock fails.
  int32_t GetAccountCount();
  // The header's page count, or -1 when the lock fails.
  int GetPageCount();
  // True when IDs compare with regard to case (option bit 1).
  bool IdsCaseSensitive();
  // The global option word; nullopt when the lock fails.
  std::optional<uint16_t> GetOptionWord();
  uint16_t SetOptionWord(uint16_t value);

  // Copies the account's set of `page` (1 to the page count).
  // PW_ERROR_PARAM (no `out`, page out of range), PW_ERROR_NO_USER.
  uint16_t GetPrivilegeSet(int page, std::string_view id, PrivilegeSet* out);
  // Copies the settings block and the word at record offset 134.
  uint16_t GetAccountSettings(std::string_view id, SettingsBlock* settings, uint16_t* word134);
  // The level word, or 0 (unknown ID, lock failure).
  uint16_t GetLevel(std::string_view id);
  // Each answers true for an index outside the records in use (-1 included)
  // and when the lock fails.
  bool IsDisabled(int32_t index);
  bool MustChangePassword(int32_t index);    // flag bit 1 set and bit 0 clear
  bool MayNotChangePassword(int32_t index);  // flag bit 4

  // The account's copy with its first `pages` (0-20) sets.
  // PW_ERROR_PARAM, PW_ERROR_NO_USER.
  uint16_t GetAccountInfo(std::string_view id, int pages, AccountInfo* out);
  // The same, but the sets are the first min(pages, page count) sets of the
  // account's DVR profile for `dvr`, or (no such profile; always so for a
  // negative `dvr`) the level template's default sets for User, Power User
  // and Supervisor and no sets for any other level.
  uint16_t GetAccountInfoForDvr(std::string_view id, int pages, int32_t dvr, AccountInfo* out);

  // Copies the level's twelve default and editable template sets, after
  // writing the built-in values back into the template pages that are
  // restored. PW_ERROR_PARAM for a level other than 1, 3, 7, 15.
  uint16_t GetTemplate(uint16_t level, PageSets* defaults, PageSets* editable);

  // The store version; nullopt when the lock fails.
  std::optional<StoreVersion> GetVersion();

  // --- Accounts: rules ----------------------------------------------------

  // The expiry check of a login with the local date of `now`: true when the
  // account is (now) disabled, also for an unknown ID or a lock failure.
  bool CheckExpiry(std::string_view id, const platform::SystemTime& now);
  // The date rules over every account that is not disabled (one pass).
  // Returns the number of accounts it disabled, or -1 when the lock fails.
  int SweepOnce(const platform::SystemTime& now);
  // True when the account at `index` may use DVR `dvr` (see dvr_rules.h).
  bool CheckDvr(int32_t index, int32_t dvr);
  // The account's 1,503-byte DVR bitmap. PW_ERROR_PARAM for a bad index.
  uint16_t GetDvrBitmap(int32_t index, DvrBitmap* out);

  // --- Accounts: changes (each marks the store dirty) ---------------------

  // Password and must/changed flags: the flag word becomes
  // (flags AND 0xFC) OR 1. PW_ERROR_PARAM (too long), PW_ERROR_NO_USER.
  uint16_t StorePassword(std::string_view id, std::string_view password);
  // Not stored in directory mode (0 all the same).
  uint16_t StoreHint(std::string_view id, std::string_view hint);

  // Appends the account at last index + 1. PW_ERROR_FULL when the last index
  // is 20,000; PW_ERROR_PARAM for an empty ID or a text that does not fit;
  // kProfilesKept when the ID had DVR profiles already.
  uint16_t AddAccount(const AccountInfo& info);
  // Overwrites the account with info's ID (all but the ID; the hint is kept
  // in directory mode) and replaces its e-mail entry and DVR profiles.
  uint16_t UpdateAccount(const AccountInfo& info);
  // Removes the account: the record at the last index moves into its place.
  // Record 0 ("Guest") is never removed: PW_ERROR_PARAM.
  uint16_t DeleteAccount(std::string_view id);
  uint16_t DeleteAccountByHint(std::string_view hint);

  // Builds the default store from the first-run dialog's answers (revision
  // 26) and saves it. PW_ERROR_PARAM for an invalid `info`; PW_ERROR_SAVE
  // when the store was built but could not be saved.
  uint16_t BuildDefaultStore(const FirstRunInfo& info);

  // --- Header pairs --------------------------------------------------------

  uint16_t SetCurrentUser(std::string_view id, std::string_view password);
  std::optional<IdPassword> GetCurrentUser();
  uint16_t SetRestartUser(std::string_view id, std::string_view password);
  std::optional<IdPassword> GetRestartUser();
  uint16_t SetAutoLogin(bool enabled, std::string_view id, std::string_view password);
  std::optional<AutoLogin> GetAutoLogin();

  // --- DVR list -------------------------------------------------------------

  // 0 and the DVR's number in `*number`, kDvrNameInUse, PW_ERROR_PARAM (bad
  // name) or PW_ERROR_LOCK.
  uint16_t AddDvr(std::string_view name, int32_t* number = nullptr);
  // The number of the DVR in use with this name (case-insensitive), or -1.
  int32_t FindDvrNumber(std::string_view name);
  // Entries in the DVR name index (DVRs in use), or -1 when the lock fails.
  int32_t GetDvrCountInUse();
  // Host information of the DVR at list position `position`.
  // PW_ERROR_PARAM for empty bytes or a position outside the list.
  uint16_t SetHostInfo(int position, std::span<const uint8_t> bytes);
  uint16_t GetHostInfo(int position, std::vector<uint8_t>* out);
  uint16_t ClearHostInfo(int position);
  // True when the group numbered `group` is in use and has `dvr` as member.
  bool IsGroupMember(int32_t group, int32_t dvr);
  // The server's DVR list commands (dvr_commands.h); each marks the store
  // dirty when it changes the list. RemoveDvr: PW_ERROR_NO_USER for an
  // unknown name. RenameDvr: PW_ERROR_NO_USER for an unknown old name,
  // PW_ERROR_PARAM for an unusable new name. Both also PW_ERROR_LOCK.
  uint16_t RemoveDvr(std::string_view name);
  uint16_t RenameDvr(std::string_view old_name, std::string_view new_name);
  // Announcements are kept by this butler until SynchroniseDvrs.
  uint16_t AnnounceDvr(std::string_view name);
  uint16_t SynchroniseDvrs();
  // Drops the host information of the DVR in use named `name` (0 also for an
  // unknown name), or PW_ERROR_LOCK.
  uint16_t DropHostInfo(std::string_view name);

  // --- Direct access for the rest of the library ---------------------------

  // Runs `fn` with the store mutex held on the block and the lists. The
  // caller marks the store dirty when `fn` changes the block. False (and
  // `fn` not run) when the lock fails. REQUIRES: `fn` keeps no pointer into
  // the block or the lists past its return.
  bool WithStore(const std::function<void(StoreBlock&, StoreLists&)>& fn);
  // Runs `fn` with the store mutex held, for reading only (the ID index is
  // kept). Same REQUIRES as WithStore.
  bool ReadStore(const std::function<void(const StoreBlock&, const StoreLists&)>& fn);

  // --- Backups -------------------------------------------------------------

  enum class BackupAccess { kDone, kStoreLockFailed, kRegistryLockFailed, kSaveFailed };
  // Runs `fn` with the store mutex and then the registry mutex held, on the
  // block, the lists and the data revision loaded last. `fn` is not run when
  // a lock fails. REQUIRES: `fn` keeps no pointer into the block or lists.
  BackupAccess ReadForBackup(const std::function<void(const StoreBlock&, const StoreLists&, int32_t)>& fn);
  // Replaces the whole store under both mutexes: writes `image` into the
  // block, takes `lists` (e-mail entries without text dropped, their levels
  // refreshed; the DVR index rebuilt), sets the data revision, reconciles the
  // profiles and saves. When the save fails, the block, the lists and the
  // revision are put back as they were (kSaveFailed); nothing is changed
  // when a lock fails. REQUIRES: `image` was decoded whole (0 <= last index
  // <= kMaxLastIndex, one record per index).
  BackupAccess ReplaceStore(const StoreImage& image, StoreLists lists, int32_t revision);

  // --- Registry copy -------------------------------------------------------

  // Writes the registry copy with the data revision loaded last; clears the
  // dirty flag on success.
  Status Save();
  // Save() when dirty, else OK.
  Status SaveIfDirty();
  // Loads the registry copy again under both locks: the block too when this
  // process created it, else only the process-local lists.
  Status Reload();

 private:
  CMyButler(const platform::DataRoot& root, ButlerOptions options);
  void OpenBlock(const platform::DataRoot& root);

  bool CaseSensitiveLocked() const;
  int32_t FindLocked(std::string_view id) const;
  int32_t FindByHintLocked(std::string_view hint) const;
  bool ValidIndexLocked(int32_t index) const;
  uint16_t DeleteAtLocked(int32_t index);
  RegistryCopyContext ContextLocked(bool block_created);
  Status LoadLocked(bool block_created);
  Status SaveLocked();
  uint16_t SetPair(char* id_field, char* password_field, std::string_view id,
                   std::string_view password);
  std::optional<IdPassword> GetPair(const char* id_field, const char* password_field);

  ButlerOptions options_;
  std::unique_ptr<KeySetCipher> owned_cipher_;
  std::unique_ptr<platform::Registry> owned_registry_;
  KeySetCipher* cipher_ = nullptr;
  platform::Registry* registry_ = nullptr;

  platform::NamedMutex* store_mutex() const { return store_mutex_ ? &*store_mutex_ : nullptr; }

  mutable std::optional<platform::NamedMutex> store_mutex_;
  std::optional<platform::NamedMutex> registry_mutex_;
  std::optional<platform::SharedMemory> mapping_;
  StoreBlock* block_ = nullptr;  // GUARDED_BY(store mutex); null when unavailable

  StoreLists lists_;        // GUARDED_BY(store mutex)
  DvrAnnouncements announced_;  // GUARDED_BY(store mutex)
  mutable AccountIndex index_;  // GUARDED_BY(store mutex)
  Status load_status_;      // GUARDED_BY(store mutex)
  Status open_status_;      // set once by Open
  bool block_existed_ = false;
  int probe_result_ = -1;
  std::atomic<int> revision_{kCurrentRevision};
  std::atomic<int> key_set_{0};
  std::atomic<bool> dirty_{false};
  std::atomic<bool> busy_{false};
};

}  // namespace kex::keyledger
