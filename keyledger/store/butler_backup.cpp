// CMyButler: reading the store for a backup and replacing it by an imported
// one.
#include <cstring>
#include <vector>

#include "keyledger/store/account_index.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/copy_state.h"
#include "keyledger/store/butler.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/image_convert.h"
#include "keyledger/store/reconcile.h"
#include "keyledger/store/butler_hold.h"
#include "keyledger/store/store_lock.h"

namespace kex::keyledger {
namespace {

// The imported e-mail entries as the store keeps them: entries without text
// are dropped, the rest take the level of their account.
// REQUIRES: the store mutex is held.
std::vector<EmailEntry> RebuildEmails(const std::vector<EmailEntry>& stored, const StoreBlock& block,
                                      AccountIndex& index, bool case_sensitive) {
  std::vector<EmailEntry> out;
  out.reserve(stored.size());
  for (const EmailEntry& entry : stored) {
    if (platform::text::FieldView(entry.text).empty()) continue;
    EmailEntry copy = entry;
    const int32_t at = index.Find(block, platform::text::FieldView(entry.id), case_sensitive);
    if (at >= 0) copy.level = block.records[at].level;
    out.push_back(copy);
  }
  return out;
}

}  // namespace

CMyButler::BackupAccess CMyButler::ReadForBackup(
    const std::function<void(const StoreBlock&, const StoreLists&, int32_t)>& fn) {
  Hold hold(*this);
  if (!hold.ok()) return BackupAccess::kStoreLockFailed;
  MutexHold registry_hold(registry_mutex_ ? &*registry_mutex_ : nullptr);
  if (!registry_hold.held()) return BackupAccess::kRegistryLockFailed;
  fn(*block_, lists_, revision_.load());
  return BackupAccess::kDone;
}

CMyButler::BackupAccess CMyButler::ReplaceStore(const StoreImage& image, StoreLists lists, int32_t revision) {
  Hold hold(*this);
  if (!hold.ok()) return BackupAccess::kStoreLockFailed;
  if (hold.Writable() != StoreResult::kOk) return BackupAccess::kUnavailable;
  MutexHold registry_hold(registry_mutex_ ? &*registry_mutex_ : nullptr);
  if (!registry_hold.held()) return BackupAccess::kRegistryLockFailed;

  // The store as it was, to be put back when the new one cannot be saved.
  const int32_t old_last = LastIndex(block_->header);
  std::vector<uint8_t> old_image(ImageSize(old_last));
  std::memcpy(old_image.data(), block_, old_image.size());
  StoreLists old_lists = std::move(lists_);
  const int old_revision = revision_.load();
  const bool old_dirty = dirty_.load();
  const uint64_t counter_before = ChangeCounter(*block_);
  const uint64_t generation_before = CopyGeneration(*block_);

  CopyImageToBlock(image, *block_);
  RaiseChangeCounterAbove(*block_, counter_before);
  StampAfterImage(*block_, generation_before);
  lists_generation_ = CopyGeneration(*block_);
  lists_ = std::move(lists);
  lists_.emails = RebuildEmails(lists_.emails, *block_, index_, CaseSensitiveLocked());
  RebuildDvrIndex(lists_);
  ReconcileProfiles(*block_, lists_);
  revision_.store(revision);
  dirty_.store(true);
  if (SaveLocked().ok()) return BackupAccess::kDone;

  // Put the old store back: its image, and zeros over records it did not use.
  const int32_t new_last = LastIndex(block_->header);
  const uint64_t new_counter = ChangeCounter(*block_);
  std::memcpy(block_, old_image.data(), old_image.size());
  if (new_last > old_last) {
    std::memset(&block_->records[old_last + 1], 0,
                static_cast<std::size_t>(new_last - old_last) * sizeof(AccountRecord));
  }
  // The ID index must not take the old records for the new ones.
  RaiseChangeCounterAbove(*block_, new_counter);
  // The old image brought the old generation back: the lists are as read at it.
  lists_generation_ = CopyGeneration(*block_);
  lists_ = std::move(old_lists);
  revision_.store(old_revision);
  dirty_.store(old_dirty);
  return BackupAccess::kSaveFailed;
}

}  // namespace kex::keyledger
