/*
 * Builds what the account setup window works on and carries out what it changes. TakeSetupSnapshot
 * copies the records, e-mail states, DVR and group lists, template pages and options in one store
 * read, then adds settings read outside it. SetupWindowBackend starts a loader thread in its
 * constructor that reads the accounts' profiles in batches into a map shared with the window's
 * thread under mu_. WaitForProfiles joins that thread and reads any remaining batches itself.
 * Commit writes the change set, turns each store result into a refusal or into success, and lets
 * the logged-in account follow its edits.
 */
#include "keyledger/api/setup_window.h"

#include <scrubber/scrubber.h>

#include <algorithm>

#include "keyledger/api/frame.h"
#include "keyledger/api/texts.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/expiry.h"
#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {

namespace {

// Number of accounts read per store read. With 600 IDs the loader reads [0,256), [256,512) and
// [512,600).
constexpr std::size_t kProfileBatch = 256;

// Turns a fixed-size character field into a string through FieldView, bounded by the field's size.
std::string Field(const char* field, std::size_t size) { return std::string(platform::text::FieldView(field, size)); }

// Used for refusals: an empty text, whether the key is unknown or the language file's text is
// empty, falls back to the built-in wording.
std::string TextOr(std::string_view key, std::string_view fallback) {
  std::string text = TextIfAny(key);
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::optional<dialogs::SetupSnapshot> TakeSetupSnapshot(Library& lib, std::string logged_in_id,
                                                        std::string logged_in_password) {
  dialogs::SetupSnapshot s;
  const StoreResult read = lib.butler().ReadStore([&](const StoreBlock& block, const StoreLists& lists) {
    const int32_t last = LastIndex(block.header);
    // LastIndex is the index of the last used record, so the range is inclusive: a LastIndex of 4
    // copies five records.
    s.records.assign(block.records, block.records + last + 1);
    for (const EmailEntry& e : lists.emails) {
      // E-mail states are keyed by ProfileKey of the ID, the same key form the profile loader
      // uses.
      s.emails[ProfileKey(platform::text::FieldView(e.id))] =
          dialogs::EmailState{e.enabled != 0, Field(e.text, sizeof e.text)};
    }
    s.dvrs = lists.dvrs;
    s.groups = lists.groups;
    // The built-in pages are restored on a copy: opening the window writes nothing.
    auto header = std::make_unique<StoreHeader>(block.header);
    RestoreBuiltinTemplatePages(*header);
    std::copy(std::begin(header->templates), std::end(header->templates), s.levels.begin());
    // Everything up to the end of the callback runs inside ReadStore, so these values come from
    // one read of the store.
    s.case_sensitive = (OptionWord(block) & kOptionCaseSensitive) != 0;
    s.auto_login = AutoLoginChange{block.header.auto_login != 0,
                                   Field(block.header.auto_login_id, sizeof block.header.auto_login_id),
                                   Field(block.header.auto_login_password, sizeof block.header.auto_login_password)};
  });
  // A failed read discards the partly filled snapshot.
  if (read != StoreResult::kOk) return std::nullopt;
  // The values from here on are taken after the store read and do not come from the store block.
  s.allow_removing = ::CheckEntry() == SCRUBBER_OK;
  s.directory_mode = lib.butler().directory_mode();
  s.logged_in_id = std::move(logged_in_id);
  s.logged_in_password = std::move(logged_in_password);
  s.now = lib.LocalNow();
  // today is derived from the same instant as now, so the two cannot disagree across midnight.
  s.today = ToCalendarDate(s.now);
  return s;
}

SetupWindowBackend::SetupWindowBackend(Library& lib, const std::vector<std::string>& ids) : lib_(lib) {
  keys_.reserve(ids.size());
  // keys_ is complete before the thread starts. The loader reads it without taking mu_.
  for (const std::string& id : ids) keys_.push_back(ProfileKey(id));
  Result<platform::NamedEvent> event = platform::NamedEvent::Create(
      lib.root(), kSetupCancelEventName, platform::NamedEvent::ResetMode::kManual, false);
  // If the event cannot be created, cancel_ stays empty and only stop_ can end the loader early.
  if (event.ok()) {
    cancel_.emplace(std::move(*event));
    // The event is manual-reset, so a signal set earlier, for example by an earlier backend's
    // destructor, would stay set and stop this loader at once. Resetting it first prevents that.
    cancel_->Reset();
  }
  loader_ = std::thread([this] { Load(); });
}

SetupWindowBackend::~SetupWindowBackend() {
  // stop_ covers the case where cancel_ is empty. The join must finish before the members the
  // loader uses are destroyed.
  stop_.store(true);
  if (cancel_) cancel_->Set();
  if (loader_.joinable()) loader_.join();
}

bool SetupWindowBackend::Cancelled() {
  // A zero timeout polls the event without blocking, and on a manual-reset event a poll leaves the
  // signal set.
  return stop_.load() || (cancel_ && cancel_->Wait(std::chrono::milliseconds(0)) == platform::WaitResult::kSignaled);
}

bool SetupWindowBackend::LoadBatch(std::size_t from, std::size_t to) {
  // The batch is built without holding mu_, so mu_ is never held during a store read and the
  // window's readers wait only for the merge below.
  std::vector<std::pair<std::string, ProfileMap>> batch;
  batch.reserve(to - from);
  const StoreResult read = lib_.butler().ReadStore([&](const StoreBlock&, const StoreLists& lists) {
    for (std::size_t i = from; i < to; ++i) {
      auto it = lists.profiles.find(keys_[i]);
      // An ID with no stored profiles gets an empty map, so LoadedProfiles returns a non-null
      // empty map for it once its batch is loaded.
      batch.emplace_back(keys_[i], it == lists.profiles.end() ? ProfileMap{} : it->second);
    }
  });
  if (read != StoreResult::kOk) return false;
  std::lock_guard<std::mutex> lock(mu_);
  // emplace keeps an existing entry, so a duplicated ID keeps its first map. Entries are never
  // erased, so pointers handed out by LoadedProfiles stay valid.
  for (auto& [key, map] : batch) loaded_.emplace(std::move(key), std::move(map));
  return true;
}

void SetupWindowBackend::Load() {
  while (next_ < keys_.size() && !Cancelled()) {
    const std::size_t to = std::min(keys_.size(), next_ + kProfileBatch);
    if (!LoadBatch(next_, to)) break;
    next_ = to;
  }
  std::lock_guard<std::mutex> lock(mu_);
  // complete_ becomes true only when every key was read. A cancel or a failed read leaves it
  // false.
  complete_ = next_ >= keys_.size();
}

bool SetupWindowBackend::RegistryWritable() { return (lib_.butler().ProbeRegistryNow() & 2) != 0; }

// Returns nullptr until the batch holding key has been merged.
const ProfileMap* SetupWindowBackend::LoadedProfiles(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = loaded_.find(key);
  return it == loaded_.end() ? nullptr : &it->second;
}

bool SetupWindowBackend::ProfilesComplete() {
  std::lock_guard<std::mutex> lock(mu_);
  return complete_;
}

void SetupWindowBackend::WaitForProfiles() {
  // After the join, next_ is read and advanced only on this thread.
  if (loader_.joinable()) loader_.join();
  // A loader stopped by another window's cancel event: the rest is read now.
  while (next_ < keys_.size()) {
    const std::size_t to = std::min(keys_.size(), next_ + kProfileBatch);
    // A failed read stops here and leaves complete_ false.
    if (!LoadBatch(next_, to)) break;
    next_ = to;
  }
  std::lock_guard<std::mutex> lock(mu_);
  complete_ = next_ >= keys_.size();
}

dialogs::CommitOutcome SetupWindowBackend::Commit(const AccountChangeSet& changes,
                                                  std::optional<bool> allow_removing) {
  dialogs::CommitOutcome out;
  // Records the warning in out.refusal. Each caller then returns out with ok still false.
  auto refusal = [&](std::string_view key, std::string_view fallback) {
    dialogs::DialogMessage m;
    m.text = TextOr(key, fallback);
    m.title = TextOr("IDS_PW_ERROR_TITLE", "Outpost Surveillance System");
    m.kind = dialogs::MessageKind::kWarning;
    out.refusal = m;
  };
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) {
    refusal("IDS_REGISTRY_WRITE_ERR", "The account data cannot be written.");
    return out;
  }
  // An empty change set writes nothing, but allow_removing below is still applied.
  if (!changes.empty()) {
    ApplyRefusal why;
    const StoreResult r = lib_.butler().ApplyAccountChanges(changes, &why);
    switch (r) {
      case StoreResult::kOk:
      case StoreResult::kProfilesKept:
        break;
      // The changes were applied but not saved. The commit still succeeds, and save_failed()
      // reports this once the window has closed.
      case StoreResult::kNotSaved:
        save_failed_ = true;
        break;
      case StoreResult::kNameInUse:
        refusal("IDS_PASS_NEW_ID_USED", "This ID is used already. Please choose another one.");
        // select_id carries the ID the store refused, for the window to select.
        out.select_id = why.id;
        return out;
      case StoreResult::kNotFound:
        refusal("IDS_PWSET_ACCOUNT_GONE", "Another program removed this account meanwhile. Press Cancel and "
                                          "open the window again.");
        out.select_id = why.id;
        return out;
      case StoreResult::kFull:
        refusal("IDS_PWNEW_ERR_MAX", "No more accounts can be added.");
        return out;
      default:
        refusal("IDS_REGISTRY_WRITE_ERR", "The account data cannot be written.");
        return out;
    }
    // The logged-in account follows its edits (a rename, a new password, new privileges).
    if (const std::optional<std::string> current = lib_.CurrentId()) {
      const bool case_sensitive = lib_.butler().IdsCaseSensitive();
      for (const AccountChange& c : changes.accounts) {
        // Only a kept account whose original ID matches the current one, compared under the
        // store's case rule, is followed.
        if (c.removed || c.original_id.empty() || !SameId(c.original_id, *current, case_sensitive)) continue;
        // If the password field was not edited, the current user's password is carried over.
        const std::string password =
            (c.fields & kFieldPassword) != 0
                ? std::string(platform::text::FieldView(c.record.password))
                : std::string(platform::text::FieldView(lib_.data().current.password));
        lib_.MakeCurrentUser(platform::text::FieldView(c.record.id), password);
      }
    }
  }
  // Applied only when the window passes a value. The return value of EnableUnInstall is ignored.
  if (allow_removing) (void)::EnableUnInstall(*allow_removing ? 1 : 0);
  out.ok = true;
  return out;
}

}  // namespace kex::keyledger
