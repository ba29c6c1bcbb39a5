#include "platform/named_event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace kex::platform {
namespace {

constexpr uint32_t kMagic = 0x4B455654;  // "KEVT"

struct EventBlock {
  std::atomic<uint32_t> state;  // 1 = set
  uint32_t manual;
  uint32_t magic;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

EventBlock* Get(const KernelObject& o) { return static_cast<EventBlock*>(o.data()); }

void FutexWake(std::atomic<uint32_t>* word, int count) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, count, nullptr, nullptr, 0);
}

// Sleeps while *word == 0, for at most `rel` (null: no limit).
void FutexWaitWhileClear(std::atomic<uint32_t>* word, const timespec* rel) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, 0, rel, nullptr, 0);
}

int64_t MonotonicNs() {
  timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

Result<NamedEvent> NamedEvent::Create(const DataRoot& root, std::string_view name, ResetMode reset,
                                      bool initially_set) {
  const auto init = [reset, initially_set](void* block) {
    auto* b = new (block) EventBlock{};
    b->state.store(initially_set ? 1 : 0);
    b->manual = reset == ResetMode::kManual ? 1 : 0;
    b->magic = kMagic;
    return Status::Ok();
  };
  Result<KernelObject> obj = KernelObject::Open(root, "event", name, sizeof(EventBlock),
                                                KernelObject::Disposition::kCreateOrOpen, init);
  if (!obj.ok()) return obj.status();
  return NamedEvent(std::move(obj).value());
}

Result<NamedEvent> NamedEvent::OpenExisting(const DataRoot& root, std::string_view name) {
  Result<KernelObject> obj = KernelObject::Open(root, "event", name, sizeof(EventBlock),
                                                KernelObject::Disposition::kOpenExisting);
  if (!obj.ok()) return obj.status();
  if (Get(*obj)->magic != kMagic) return Status::Corruption("named event block is not an event");
  return NamedEvent(std::move(obj).value());
}

NamedEvent::ResetMode NamedEvent::reset_mode() const {
  return Get(object_)->manual ? ResetMode::kManual : ResetMode::kAuto;
}

void NamedEvent::Set() {
  EventBlock* b = Get(object_);
  b->state.store(1, std::memory_order_release);
  FutexWake(&b->state, b->manual ? INT_MAX : 1);
}

void NamedEvent::Reset() { Get(object_)->state.store(0, std::memory_order_release); }

WaitResult NamedEvent::Wait(std::chrono::milliseconds timeout) {
  EventBlock* b = Get(object_);
  const auto consume = [b] {
    if (b->manual) return b->state.load(std::memory_order_acquire) == 1;
    uint32_t expected = 1;
    return b->state.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
  };
  const bool forever = timeout < std::chrono::milliseconds(0);
  const int64_t deadline = MonotonicNs() + timeout.count() * 1000000LL;
  for (;;) {
    if (consume()) return WaitResult::kSignaled;
    if (forever) {
      FutexWaitWhileClear(&b->state, nullptr);
      continue;
    }
    const int64_t left = deadline - MonotonicNs();
    if (left <= 0) return WaitResult::kTimedOut;
    const timespec rel{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    FutexWaitWhileClear(&b->state, &rel);
  }
}

}  // namespace kex::platform
