#include "keyledger/api/library_data.h"

#include <new>

namespace kex::keyledger {

Result<platform::SharedMemory> OpenLibraryData(const platform::DataRoot& root) {
  return platform::SharedMemory::CreateOrOpen(
      root, kLibraryDataName, sizeof(LibraryData), [](void* block) {
        auto* data = new (block) LibraryData{};
        data->magic = kLibraryDataMagic;
        data->registry_probe = -1;
        return Status::Ok();
      });
}

}  // namespace kex::keyledger
