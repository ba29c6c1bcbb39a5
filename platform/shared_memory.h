// Named shared memory: a fixed-size block that every process of the data root
// maps by name. A new block is zero-filled. Lifetime as for every kernel
// object (kernel_object.h): it lives while some process has it open.
//
// Thread-safety: the handle may be used from any thread; the bytes of the
// block are guarded by whatever the callers agree on (usually a NamedMutex).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/kernel_object.h"

namespace kex::platform {

class SharedMemory {
 public:
  // Creates the block, or opens it when it exists (existed() tells which).
  // `init`, when given, runs on a new block before any other process sees it.
  static Result<SharedMemory> CreateOrOpen(const DataRoot& root, std::string_view name,
                                           std::size_t size,
                                           const KernelObject::Initializer& init = nullptr);
  // Opens an existing block; NotFound when there is none.
  static Result<SharedMemory> OpenExisting(const DataRoot& root, std::string_view name,
                                           std::size_t size);

  void* data() const { return object_.data(); }
  std::size_t size() const { return object_.size(); }
  bool existed() const { return object_.existed(); }

 private:
  explicit SharedMemory(KernelObject object) : object_(std::move(object)) {}
  KernelObject object_;
};

}  // namespace kex::platform
