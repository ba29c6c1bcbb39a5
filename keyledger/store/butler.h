// CMyButler: the account store of one process. It maps the shared block that
// every process of the data root sees, keeps the process-local lists (DVR
// list, DVR groups, e-mail entries, DVR privilege profiles) that travel with
// it in the registry copy, and applies the store's own rules: finding
// accounts, checking an account against a DVR, expiring accounts, adding,
// changing and deleting accounts, and building the default store.
//
// Locks: the block is guarded by the named store mutex, held by every method
// below for its whole run (the methods take it themselves), except that
// ApplyDirectoryPass gives it back before its save is sealed and written.
// Loading and saving hold the registry mutex too, taken after the store
// mutex. Both are
// recursive for their owning thread. Because the store mutex is owned per
// thread, it also guards the process-local lists and the members of this
// object against the other threads of the process.
//
// Several processes: the block is shared, the lists are not. Every method
// first brings this process up to date under the store mutex: a block that
// does not hold the stored copy yet is filled from it, and lists read before
// another process's last save are read again (copy_state.h). A change of the
// lists is saved before the method returns, so the stored copy is where the
// other processes find it. A save never writes lists older than the stored
// ones, nor a block that does not hold the stored copy.
//
// A copy that exists but cannot be read makes the store unavailable: every
// change and save answers kUnavailable, store_status() says why (naming the
// value or file), and the stored values are left untouched until they are
// repaired (the next operation reads them again) or set aside
// (SetAsideUnreadableCopy).
//
// Failures: a method that cannot take its lock, or runs on a butler whose
// block could not be mapped, returns kLockFailed (or the "not found" / "yes"
// answer its contract names). Nothing throws.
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
#include "keyledger/store/account_changes.h"
#include "keyledger/store/account_index.h"
#include "keyledger/store/account_info.h"
#include "keyledger/store/default_store.h"
#include "keyledger/store/directory_changes.h"
#include "keyledger/store/dvr_commands.h"
#include "keyledger/store/dvr_rules.h"
#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "keyledger/store/registry_copy.h"
#include "keyledger/store/store_result.h"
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
  // OK when this process may change and save the store; otherwise why not
  // (the block is not mapped, or the stored copy cannot be read). Cheap: the
  // answer of the last operation; Refresh() asks again.
  Status store_status() const;
  bool usable() const { return usable_.load(); }
  // True when the calling thread holds the store mutex or the registry
  // mutex (for the checks that no dialog opens under them).
  bool LockedByCallingThread() const;
  // True when the block existed before this butler mapped it.
  bool block_existed() const { return block_existed_; }
  bool directory_mode() const { return options_.directory_mode; }
  // Directory mode: this process made the block and read the stored copy
  // (or found none), and no full directory pass has been applied since. The
  // load itself never runs one (it would read the directory server under
  // the store's locks): the owner of the butler does, with
  // ApplyDirectoryPass.
  bool directory_pass_due() const { return directory_pass_due_.load(); }
  // Outcome of the last load of the registry copy (NotFound on a machine
  // without one).
  Status last_load_status() const;
  // Result of the registry probe (0-3), run by the process that creates the
  // block; -1 in a process that attached to an existing block.
  int probe_result() const { return probe_result_; }
  // A fresh registry probe (bit 0 readable, bit 1 writable); 3 without a registry.
  int ProbeRegistryNow();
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
  // The global option word.
  StoreResult GetOptionWord(uint16_t* out);
  StoreResult SetOptionWord(uint16_t value);

  // Copies the account's set of `page` (1 to the page count).
  // kInvalidArgument (no `out`, page out of range), kNotFound.
  StoreResult GetPrivilegeSet(int page, std::string_view id, PrivilegeSet* out);
  // Copies the settings block and the word at record offset 134.
  StoreResult GetAccountSettings(std::string_view id, SettingsBlock* settings, uint16_t* word134);
  // The level word, or 0 (unknown ID, lock failure).
  uint16_t GetLevel(std::string_view id);
  // Each answers true for an index outside the records in use (-1 included)
  // and when the lock fails.
  bool IsDisabled(int32_t index);
  bool MustChangePassword(int32_t index);    // flag bit 1 set and bit 0 clear
  bool MayNotChangePassword(int32_t index);  // flag bit 4

  // The account's copy with its first `pages` (0-20) sets.
  // kInvalidArgument, kNotFound.
  StoreResult GetAccountInfo(std::string_view id, int pages, AccountInfo* out);
  // The same, but the sets are the first min(pages, page count) sets of the
  // account's DVR profile for `dvr`, or (no such profile; always so for a
  // negative `dvr`) the level template's default sets for User, Power User
  // and Supervisor and no sets for any other level.
  StoreResult GetAccountInfoForDvr(std::string_view id, int pages, int32_t dvr, AccountInfo* out);

  // Copies the level's twelve default and editable template sets, after
  // writing the built-in values back into the template pages that are
  // restored. kInvalidArgument for a level other than 1, 3, 7, 15.
  StoreResult GetTemplate(uint16_t level, PageSets* defaults, PageSets* editable);

  // The store version.
  StoreResult GetVersion(StoreVersion* out);

  // --- Accounts: rules ----------------------------------------------------

  // The expiry check of a login with the local date of `now`: true when the
  // account is (now) disabled, also for an unknown ID or a lock failure.
  bool CheckExpiry(std::string_view id, const platform::SystemTime& now);
  // The date rules over every account that is not disabled (one pass).
  // Returns the number of accounts it disabled, or -1 when the lock fails.
  int SweepOnce(const platform::SystemTime& now);
  // True when the account at `index` may use DVR `dvr` (see dvr_rules.h).
  bool CheckDvr(int32_t index, int32_t dvr);
  // The account's 1,503-byte DVR bitmap. kInvalidArgument for a bad index.
  StoreResult GetDvrBitmap(int32_t index, DvrBitmap* out);

  // --- Accounts: changes ------------------------------------------------------
  // Each marks the store dirty; a change of the lists (e-mail entries,
  // profiles) is saved at once, and kNotSaved says that it was made but
  // could not be saved. Every change answers kUnavailable while the stored
  // copy cannot be read.

  // Password and must/changed flags: the flag word becomes
  // (flags AND 0xFC) OR 1. kInvalidArgument (too long), kNotFound.
  StoreResult StorePassword(std::string_view id, std::string_view password);
  // Not stored in directory mode (kOk all the same).
  StoreResult StoreHint(std::string_view id, std::string_view hint);

  // Appends the account at last index + 1. kFull when the last index is
  // 20,000; kInvalidArgument for an empty ID or a text that does not fit;
  // kProfilesKept when the ID had DVR profiles already.
  StoreResult AddAccount(const AccountInfo& info);
  // Overwrites the account with info's ID (all but the ID; the hint is kept
  // in directory mode) and replaces its e-mail entry and DVR profiles.
  StoreResult UpdateAccount(const AccountInfo& info);
  // Removes the account: the record at the last index moves into its place.
  // Record 0 ("Guest") is never removed: kInvalidArgument.
  StoreResult DeleteAccount(std::string_view id);
  StoreResult DeleteAccountByHint(std::string_view hint);

  // Gives the account `old_id` the ID `new_id`; its DVR profiles, its e-mail
  // entry and the header's auto-login, current and restart IDs that named it
  // follow. kInvalidArgument for an empty ID, a new ID longer than
  // kMaxIdLength, record 0 ("Guest") or the new ID "Guest"; kNotFound;
  // kNameInUse when another account has `new_id` (a change of case of the
  // account's own ID is a rename like any other).
  StoreResult RenameAccount(std::string_view old_id, std::string_view new_id);

  // Writes back what the account editor changed (account_changes.h) in one
  // hold of the store mutex and one save; whatever else changed meanwhile
  // (other accounts, fields the editor did not touch, DVRs and groups added
  // by others) is kept. Everything is checked before anything is written:
  // kNotFound (an edited or removed account is gone), kNameInUse (an ID the
  // set gives is taken under the case rule the set leaves, or a group name
  // is), kInvalidArgument (a text that does not fit, record 0 removed or
  // renamed, an account named twice), kFull (more records than the block
  // holds); on a refusal nothing is changed and `why` (may be null) names
  // the ID or name. An empty set writes nothing. See apply_changes.h for
  // the order of the writes.
  StoreResult ApplyAccountChanges(const AccountChangeSet& changes, ApplyRefusal* why = nullptr);

  // --- Directory accounts ----------------------------------------------------

  // Applies what one directory pass read (directory_plan.h has the rules) in
  // one hold of the store mutex and one save; the directory is read before,
  // with none of the store's locks held. New accounts keep the user's GUID
  // as hint (directory mode stores no other hints) and get their DVR
  // profiles like any new account. After the full pass that was due
  // (directory_pass_due), option bit 0 is cleared when at most one
  // Supervisor is left, as a load does.
  // kInvalidArgument (not in directory mode), kFull (the accounts would not
  // fit the block: nothing is changed), kNotSaved (applied, not saved), and
  // the lock's answers. A pass that changes nothing saves nothing.
  // `stats` (may be null) gets the counts of what was applied, and in any
  // case how long the store mutex was held.
  // REQUIRES: directory_mode(); the calling thread holds none of the
  // store's mutexes (else they stay held through the save).
  StoreResult ApplyDirectoryPass(const DirectoryReading& reading, DirectoryApplyStats* stats);

  // Builds the default store from the first-run dialog's answers (revision
  // 26) and saves it. kInvalidArgument for an invalid `info`; kNotSaved
  // when the store was built but could not be saved; kUnavailable (nothing
  // built) when a stored copy exists that cannot be read.
  StoreResult BuildDefaultStore(const FirstRunInfo& info);

  // --- Header pairs --------------------------------------------------------

  StoreResult SetCurrentUser(std::string_view id, std::string_view password);
  StoreResult GetCurrentUser(IdPassword* out);
  StoreResult SetRestartUser(std::string_view id, std::string_view password);
  StoreResult GetRestartUser(IdPassword* out);
  StoreResult SetAutoLogin(bool enabled, std::string_view id, std::string_view password);
  StoreResult GetAutoLogin(AutoLogin* out);

  // --- DVR list -------------------------------------------------------------
  // Changes of the list are saved at once (kNotSaved when they could not be).

  // kOk and the DVR's number in `*number`, kNameInUse, kInvalidArgument
  // (bad name).
  StoreResult AddDvr(std::string_view name, int32_t* number = nullptr);
  // The number of the DVR in use with this name (case-insensitive), or -1.
  int32_t FindDvrNumber(std::string_view name);
  // Entries in the DVR name index (DVRs in use), or -1 when the lock fails.
  int32_t GetDvrCountInUse();
  // Host information of the DVR at list position `position` (kept in this
  // process only, also across a new reading of the lists).
  // kInvalidArgument for empty bytes or a position outside the list.
  StoreResult SetHostInfo(int position, std::span<const uint8_t> bytes);
  StoreResult GetHostInfo(int position, std::vector<uint8_t>* out);
  StoreResult ClearHostInfo(int position);
  // True when the group numbered `group` is in use and has `dvr` as member.
  bool IsGroupMember(int32_t group, int32_t dvr);
  // The server's DVR list commands (dvr_commands.h). RemoveDvr: kNotFound
  // for an unknown name. RenameDvr: kNotFound for an unknown old name,
  // kInvalidArgument for an unusable new name.
  StoreResult RemoveDvr(std::string_view name);
  StoreResult RenameDvr(std::string_view old_name, std::string_view new_name);
  // Announcements are kept by this butler until SynchroniseDvrs.
  StoreResult AnnounceDvr(std::string_view name);
  StoreResult SynchroniseDvrs();
  // Drops the host information of the DVR in use named `name` (kOk also for
  // an unknown name).
  StoreResult DropHostInfo(std::string_view name);

  // --- Direct access for the rest of the library ---------------------------

  // Runs `fn` with the store mutex held on the block and the lists, then
  // marks the store dirty and saves (the lists may have changed). `fn` is
  // not run when the lock fails (kLockFailed) or the store is unavailable
  // (kUnavailable); kNotSaved when it ran but the save failed. REQUIRES:
  // `fn` keeps no pointer into the block or the lists past its return.
  StoreResult WithStore(const std::function<void(StoreBlock&, StoreLists&)>& fn);
  // Runs `fn` with the store mutex held, for reading only (the ID index is
  // kept). kLockFailed when `fn` did not run. Same REQUIRES as WithStore.
  StoreResult ReadStore(const std::function<void(const StoreBlock&, const StoreLists&)>& fn);

  // --- Backups -------------------------------------------------------------

  enum class BackupAccess { kDone, kStoreLockFailed, kRegistryLockFailed, kSaveFailed, kUnavailable };
  // Runs `fn` with the store mutex and then the registry mutex held, on the
  // block, the lists and the data revision loaded last. `fn` is not run when
  // a lock fails. REQUIRES: `fn` keeps no pointer into the block or lists.
  BackupAccess ReadForBackup(const std::function<void(const StoreBlock&, const StoreLists&, int32_t)>& fn);
  // Replaces the whole store under both mutexes (kUnavailable while the
  // stored copy cannot be read): writes `image` into the
  // block, takes `lists` (e-mail entries without text dropped, their levels
  // refreshed; the DVR index rebuilt), sets the data revision, reconciles the
  // profiles and saves. When the save fails, the block, the lists and the
  // revision are put back as they were (kSaveFailed); nothing is changed
  // when a lock fails. REQUIRES: `image` was decoded whole (0 <= last index
  // <= kMaxLastIndex, one record per index).
  BackupAccess ReplaceStore(const StoreImage& image, StoreLists lists, int32_t revision);

  // --- Registry copy -------------------------------------------------------

  // Writes the registry copy with the data revision loaded last; clears the
  // dirty flag on success. Refused (the copy is left alone) while the store
  // is unavailable.
  [[nodiscard]] Status Save();
  // Save() when dirty, else OK (also OK after a change that saved itself).
  [[nodiscard]] Status SaveIfDirty();
  // Reads the stored copy again now, whether or not it changed: into the
  // block too when this process made the block, else only the lists.
  [[nodiscard]] Status Reload();
  // Brings this process up to date with the stored copy now (the block
  // filled when it does not hold the copy yet, the lists read again when
  // another process saved since) and answers store_status().
  [[nodiscard]] Status Refresh();
  // Moves the values of a stored copy that cannot be read to the key
  // `<data key>.unreadable-YYYYMMDD-HHMMSS` (the same values, untouched) so
  // that the store starts empty, as on a new machine. The key's name in
  // `*moved_to`. InvalidArgument (nothing moved) when the store is not
  // unavailable for that reason.
  [[nodiscard]] Status SetAsideUnreadableCopy(std::string* moved_to);

 private:
  CMyButler(const platform::DataRoot& root, ButlerOptions options);
  void OpenBlock(const platform::DataRoot& root);

  class Hold;

  // REQUIRES for the *Locked methods: the store mutex is held and the block
  // is mapped.
  Status SyncLocked();
  // OK when the block holds the stored copy and the lists are current.
  Status WritableLocked() const;
  // After a change of the lists: saves them (kNotSaved when that failed).
  StoreResult PublishLocked();
  // The same, but the store mutex is given back (hold.Release) once the
  // payload is built, and the registry mutex is kept until it is sealed and
  // written. The new copy generation is in the block before it is given
  // back: whoever takes the store mutex next reads the lists again, which
  // waits for this write, so no later save overtakes it and nobody works on
  // older lists. A write that fails leaves the store dirty, as any failed
  // save does. REQUIRES: `hold` holds the store mutex once (a thread that
  // held it before keeps it through the write); the registry mutex is not
  // held.
  StoreResult PublishHandingOverLocked(Hold& hold);
  bool CaseSensitiveLocked() const;
  int32_t FindLocked(std::string_view id) const;
  int32_t FindByHintLocked(std::string_view hint) const;
  bool ValidIndexLocked(int32_t index) const;
  StoreResult DeleteAtLocked(int32_t index);
  RegistryCopyContext ContextLocked(bool fill_block);
  // Reads the stored copy: into the block too with `fill_block`, else only
  // the lists (host information and announcements are kept).
  Status LoadLocked(bool fill_block);
  Status SaveLocked();
  StoreResult SetPair(char* id_field, char* password_field, std::string_view id,
                      std::string_view password);
  StoreResult GetPair(const char* id_field, const char* password_field, IdPassword* out);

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
  Status load_status_;      // GUARDED_BY(store mutex): the last reading of the copy
  Status store_status_;     // GUARDED_BY(store mutex): see store_status()
  uint64_t lists_generation_ = 0;  // GUARDED_BY(store mutex): the copy generation the lists were read at
  Status open_status_;      // set once by Open
  std::atomic<bool> usable_{false};  // store_status_.ok(), for lock-free checks
  bool block_existed_ = false;
  int probe_result_ = -1;
  std::atomic<int> revision_{kCurrentRevision};
  std::atomic<int> key_set_{0};
  std::atomic<bool> dirty_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> directory_pass_due_{false};
};

}  // namespace kex::keyledger
