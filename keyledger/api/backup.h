// Account backups: the whole store (block image, DVR list, DVR groups, e-mail
// entries, privilege profiles) in a container that does not depend on the
// machine's key containers, and the "BackPass.bin" file around it.
//
// Results are the small numbers of the backup functions (not PW_ERROR_*):
//   export: 0 written; 4 buffer missing or too small (*size = size needed);
//           5 store lock failed; 6 registry lock failed.
//   import: 0 imported; 3 no data; 5 container damaged, wrong version or
//           kind, or the store could not be saved; 6 registry lock failed.
// A refused import leaves the store exactly as it was.
//
// REQUIRES: the library is initialised. Thread-safety: takes the store mutex,
// then the registry mutex, itself.
#pragma once

#include <cstdint>

#include "keyledger/api/library.h"

namespace kex::keyledger {

// Writes the backup container into `buffer` (capacity *size); see above.
int BackupExportToBuffer(Library& lib, uint8_t* buffer, uint32_t* size);

// Replaces the store by the backup container in `buffer` (`size` bytes).
int BackupImportFromBuffer(Library& lib, const uint8_t* buffer, uint32_t size);

}  // namespace kex::keyledger
