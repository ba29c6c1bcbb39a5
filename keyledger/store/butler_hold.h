// CMyButler::Hold, for the butler's own files: the store mutex held for one
// operation, with the process brought up to date with the stored copy first.
#pragma once

#include <chrono>
#include <optional>

#include "keyledger/store/butler.h"
#include "keyledger/store/store_lock.h"

namespace kex::keyledger {

// The store mutex held for one operation, with this process brought up to
// date with the stored copy first.
class CMyButler::Hold {
 public:
  explicit Hold(CMyButler& butler) : butler_(butler), mutex_(butler.store_mutex()) {
    taken_at_ = std::chrono::steady_clock::now();
    if (mutex_.held() && butler.block_ != nullptr) {
      ok_ = true;
      (void)butler.SyncLocked();
    }
  }
  // The mutex is held and the block mapped: the block may be read.
  bool ok() const { return ok_; }
  // The block may be changed: it holds the stored copy and the lists are
  // current. kLockFailed / kUnavailable otherwise.
  StoreResult Writable() const {
    if (!ok_) return StoreResult::kLockFailed;
    return butler_.WritableLocked().ok() ? StoreResult::kOk : StoreResult::kUnavailable;
  }
  // Gives the store mutex back early (a save handing over, see
  // PublishHandingOverLocked); nothing of the block may be used after.
  void Release() {
    mutex_.Release();
    ok_ = false;
    released_at_ = std::chrono::steady_clock::now();
  }
  // How long the mutex has been held (or was, until Release).
  std::chrono::microseconds held_for() const {
    const auto end = released_at_ ? *released_at_ : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(end - taken_at_);
  }

 private:
  CMyButler& butler_;
  MutexHold mutex_;
  bool ok_ = false;
  std::chrono::steady_clock::time_point taken_at_;
  std::optional<std::chrono::steady_clock::time_point> released_at_;
};

}  // namespace kex::keyledger
