// The backup payload: the stored payload without the digest fields (payload
// format 3), sized without building it.
//
// Thread-safety: pure functions; REQUIRES the caller holds the store mutex
// while `block` is read.
#pragma once

#include <cstdint>
#include <optional>

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger {

inline constexpr int32_t kBackupPayloadFormat = 3;

// The number of bytes BuildPayload(block, lists, revision, 0,
// kBackupPayloadFormat) produces; nullopt when the block's last index is
// outside 0-20,000.
std::optional<uint64_t> BackupPayloadSize(const StoreBlock& block, const StoreLists& lists);

}  // namespace kex::keyledger
