// CallbackSlot: the gate in front of one user callback object (a session or a
// listen callback). The owner makes its calls one at a time between Enter()
// and Leave(); Close() shuts the gate for good.
//
// Thread-safety: all methods are safe from any thread. After Close() returns,
// no call is running and none will start, except when Close() was called from
// inside a call on the same thread: that call finishes, and the target is
// dropped by its Leave().
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace kex::sockpool::internal {

// `Ptr` is a raw pointer or a std::shared_ptr to the callback object.
template <typename Ptr>
class CallbackSlot {
 public:
  using Target = std::remove_reference_t<decltype(*std::declval<Ptr>())>;

  CallbackSlot() = default;
  explicit CallbackSlot(Ptr target) : target_(std::move(target)) {}
  CallbackSlot(const CallbackSlot&) = delete;
  CallbackSlot& operator=(const CallbackSlot&) = delete;

  // Counts the call that is to produce the target (OnNewConnect) as a running
  // call of this slot, so a Close() from another thread waits for it.
  // REQUIRES: the slot is new (not closed, no call running).
  void Reserve() {
    std::lock_guard lock(mu_);
    busy_ = true;
    runner_ = std::this_thread::get_id();
  }

  // Ends the reservation with the target (may be empty). Returns false when
  // the slot was closed meanwhile; the target is then dropped by the Close()
  // that waits for this, or here when Close() came from inside the call.
  bool Install(Ptr target) {
    [[maybe_unused]] Ptr drop{};  // released after the lock
    std::lock_guard lock(mu_);
    busy_ = false;
    runner_ = std::thread::id();
    idle_.notify_all();
    if (drop_on_leave_) {
      drop = std::move(target);
      return false;
    }
    target_ = std::move(target);
    return !closed_.load(std::memory_order_relaxed);
  }

  // Begins a call: the target to call, or nullptr when the slot is closed or
  // empty (then no Leave() is due).
  Target* Enter() {
    std::lock_guard lock(mu_);
    if (closed_.load(std::memory_order_relaxed) || !target_) return nullptr;
    busy_ = true;
    runner_ = std::this_thread::get_id();
    return std::to_address(target_);
  }

  // Ends the call begun by a successful Enter().
  void Leave() {
    [[maybe_unused]] Ptr drop{};  // released after the lock
    {
      std::lock_guard lock(mu_);
      busy_ = false;
      runner_ = std::thread::id();
      if (drop_on_leave_) drop = std::exchange(target_, Ptr{});
      idle_.notify_all();
    }
  }

  // Shuts the gate and drops the target (see the contract above).
  void Close() {
    [[maybe_unused]] Ptr drop{};  // released after the lock
    {
      std::unique_lock lock(mu_);
      closed_.store(true, std::memory_order_release);
      if (busy_ && runner_ == std::this_thread::get_id()) {
        drop_on_leave_ = true;  // the running call still uses the target
        return;
      }
      idle_.wait(lock, [this] { return !busy_; });
      drop = std::exchange(target_, Ptr{});
    }
  }

  // A hint for a running call to stop early; Close() is the guarantee.
  bool closed() const { return closed_.load(std::memory_order_acquire); }

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  Ptr target_{};                 // guarded by mu_
  std::atomic<bool> closed_{false};  // written under mu_
  bool busy_ = false;            // guarded by mu_: a call is between Enter and Leave
  bool drop_on_leave_ = false;   // guarded by mu_: closed from inside that call
  std::thread::id runner_;       // guarded by mu_: the thread of that call
};

}  // namespace kex::sockpool::internal
