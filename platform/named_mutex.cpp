#include "platform/named_mutex.h"

#include <pthread.h>
#include <unistd.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/debug_output.h"

namespace kex::platform {
namespace {

struct MutexBlock {
  pthread_mutex_t mutex;
};

Status InitMutex(void* block) {
  auto* b = static_cast<MutexBlock*>(block);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  const int rc = pthread_mutex_init(&b->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc == 0 ? Status::Ok() : Status::FromErrno("init named mutex", rc);
}

timespec Deadline(std::chrono::milliseconds timeout) {
  timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const long long ms = timeout.count();
  ts.tv_sec += static_cast<time_t>(ms / 1000);
  ts.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

pthread_mutex_t* Get(const KernelObject& o) { return &static_cast<MutexBlock*>(o.data())->mutex; }


}  // namespace

Result<NamedMutex> NamedMutex::Create(const DataRoot& root, std::string_view name,
                                      bool initially_owned) {
  Result<KernelObject> obj = KernelObject::Open(root, "mutex", name, sizeof(MutexBlock),
                                                KernelObject::Disposition::kCreateOrOpen, InitMutex);
  if (!obj.ok()) return obj.status();
  NamedMutex m(std::move(obj).value());
  if (initially_owned && !m.existed()) {
    const WaitResult r = m.Lock(std::chrono::milliseconds(0));
    if (r != WaitResult::kSignaled && r != WaitResult::kAbandoned) {
      return Status::Busy("a new named mutex could not be taken by its creator");
    }
  }
  return m;
}

Result<NamedMutex> NamedMutex::OpenExisting(const DataRoot& root, std::string_view name) {
  Result<KernelObject> obj = KernelObject::Open(root, "mutex", name, sizeof(MutexBlock),
                                                KernelObject::Disposition::kOpenExisting);
  if (!obj.ok()) return obj.status();
  return NamedMutex(std::move(obj).value());
}

WaitResult NamedMutex::Lock(std::chrono::milliseconds timeout) {
  pthread_mutex_t* mu = Get(object_);
  int rc;
  if (timeout < std::chrono::milliseconds(0)) {
    rc = pthread_mutex_lock(mu);
  } else if (timeout == std::chrono::milliseconds(0)) {
    rc = pthread_mutex_trylock(mu);
  } else {
    const timespec deadline = Deadline(timeout);
    rc = pthread_mutex_clocklock(mu, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      return WaitResult::kSignaled;
    case EOWNERDEAD:
      pthread_mutex_consistent(mu);
      return WaitResult::kAbandoned;
    case EBUSY:
    case ETIMEDOUT:
      return WaitResult::kTimedOut;
    default:
      DebugOutput(std::string("named mutex lock failed: ") + std::strerror(rc) + "\n");
      return WaitResult::kFailed;
  }
}

Status NamedMutex::Unlock() {
  const int rc = pthread_mutex_unlock(Get(object_));
  if (rc == EPERM) return Status::InvalidArgument("unlock of a named mutex this thread does not own");
  return rc == 0 ? Status::Ok() : Status::FromErrno("unlock named mutex", rc);
}

}  // namespace kex::platform

namespace kex::platform {

bool NamedMutex::HeldByCallingThread() const {
  return __atomic_load_n(&Get(object_)->__data.__owner, __ATOMIC_RELAXED) == static_cast<int>(::gettid());
}

int32_t NamedMutex::OwnerProcess() const {
  // A robust mutex keeps its owner's thread id; the thread's process is the
  // "Tgid" line of its status file.
  const int tid = __atomic_load_n(&Get(object_)->__data.__owner, __ATOMIC_RELAXED);
  if (tid == 0) return 0;
  std::ifstream status("/proc/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Tgid:", 0) == 0) {
      try {
        return static_cast<int32_t>(std::stol(line.substr(5)));
      } catch (...) {
        return -1;
      }
    }
  }
  return -1;
}

}  // namespace kex::platform
