// Building the plaintext payload of a version 8.3 copy from the block and the
// process-local lists (the layout is described in payload_reader.h).
//
// Thread-safety: pure function; REQUIRES the caller holds the store mutex
// while `block` is read.
#pragma once

#include <cstdint>
#include <vector>

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "platform/status.h"

namespace kex::keyledger {

inline constexpr int32_t kPayloadFormat = 4;

// The image holds the first ImageSize(last index) bytes of the block with the
// current user's ID and password zeroed. Profile tables are written for the
// accounts of the block in record order (each account once, its profiles in
// map order); profiles of IDs without a record are not written. Group members
// are written in ascending order. InvalidArgument when the last index is
// outside 0-20,000 or a section would not fit its 32-bit size field.
// `head_room` zero bytes come before the payload (room for the fields of the
// stored string, so that it can be sealed in place). `format` below 4 leaves
// out the digest fields (the backup payload is written with format 3).
Result<std::vector<uint8_t>> BuildPayload(const StoreBlock& block, const StoreLists& lists, int32_t revision,
                                          std::size_t head_room = 0, int32_t format = kPayloadFormat);

}  // namespace kex::keyledger
