#include "platform/shared_memory.h"

namespace kex::platform {

Result<SharedMemory> SharedMemory::CreateOrOpen(const DataRoot& root, std::string_view name,
                                                std::size_t size,
                                                const KernelObject::Initializer& init) {
  Result<KernelObject> obj =
      KernelObject::Open(root, "shm", name, size, KernelObject::Disposition::kCreateOrOpen, init);
  if (!obj.ok()) return obj.status();
  return SharedMemory(std::move(obj).value());
}

Result<SharedMemory> SharedMemory::OpenExisting(const DataRoot& root, std::string_view name,
                                                std::size_t size) {
  Result<KernelObject> obj =
      KernelObject::Open(root, "shm", name, size, KernelObject::Disposition::kOpenExisting);
  if (!obj.ok()) return obj.status();
  return SharedMemory(std::move(obj).value());
}

}  // namespace kex::platform
