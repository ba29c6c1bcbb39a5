// Named kernel objects of a data root: a fixed-size block of shared memory
// that every process of the root finds by name, with the lifetime of a Windows
// named object. The object exists while at least one handle to it is open in
// some process; when the last handle closes, or the last holder dies, it is
// gone, and the next open creates it anew (and says it did not exist).
//
// How: each handle holds a shared flock on a "hold" file in <root>/run; an open
// that can take that lock exclusively knows no one else holds the object. All
// opens and closes of a root serialise on <root>/run/objects.lock, so creation
// and initialisation are atomic for other processes. Locks vanish with their
// process, so a crash never leaves an object half-made for the next opener.
//
// A handle is not inherited across fork(): a child opens its own.
// Thread-safety: a handle may be used from any thread; open and close are
// safe to run concurrently with other opens and closes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::platform {

class KernelObject {
 public:
  enum class Disposition { kCreateOrOpen, kOpenExisting };
  // Runs once on a new, zero-filled block before any other handle sees it.
  using Initializer = std::function<Status(void* block)>;

  // Opens `name` of `kind` ("shm", "mutex", "event", ...; kinds are separate
  // name spaces). NotFound for kOpenExisting when no one holds the object;
  // InvalidArgument when an existing block is smaller than `size`.
  static Result<KernelObject> Open(const DataRoot& root, std::string_view kind,
                                   std::string_view name, std::size_t size,
                                   Disposition disposition, const Initializer& init = nullptr);

  KernelObject(KernelObject&& other) noexcept;
  KernelObject& operator=(KernelObject&& other) noexcept;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  ~KernelObject();

  void* data() const { return block_; }
  std::size_t size() const { return size_; }
  // True when the object was there before this open.
  bool existed() const { return existed_; }

  // The name under /dev/shm for `kind` and `name` in `root` (for tests and
  // clean-up).
  static std::string ShmName(const DataRoot& root, std::string_view kind, std::string_view name);

 private:
  KernelObject() = default;
  void Close();

  std::optional<DataRoot> root_;
  std::string run_dir_;
  std::string shm_name_;
  std::string hold_path_;
  int hold_fd_ = -1;
  void* block_ = nullptr;
  std::size_t size_ = 0;
  bool existed_ = false;
};

}  // namespace kex::platform
