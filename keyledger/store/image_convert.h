// The stored image of the shared block (its header and the records in use)
// in the layouts of versions 8.3, 8.0 and 7.1, and its conversion to the
// current layout.
//
// Older layouts keep privileges as 8-byte short sets (u16 camera mask, u16
// function bits, u16 audio mask, u16 function bits 2):
//   8.0: templates at 278, 4 levels x 20 pages x (default, editable); records
//        at 1560, 432 bytes (bytes 0-271 as now, then 20 short sets).
//   7.1: templates at 278, 4 levels x 16 pages; records at 1304, 400 bytes
//        (bytes 0-271 as now, then 16 short sets).
// Header bytes 0-277 are the same in every version.
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "keyledger/store/layout.h"
#include "keyledger/store/payload_io.h"
#include "keyledger/store/value_names.h"
#include "platform/status.h"

namespace kex::keyledger {

// A stored image in the current layout, held apart from the block until it
// is known to be whole.
struct StoreImage {
  StoreHeader header{};
  std::vector<AccountRecord> records;  // index 0 to header.last_index
};

// Bytes of an image of `version` holding records 0 to `last_index`.
std::size_t StoredImageSize(StorageVersion version, int32_t last_index);

// Reads an image of 8.3, 8.0 or 7.1 and converts it to the current layout.
// Corruption when the last index is outside 0-20,000 or the size is not the
// size of that many records. A converted 7.1 image has 12 pages in use, and
// pages 10-12 of its templates and of its records take the built-in template
// values (a record gets its level's default set; no set for an unknown level).
Result<StoreImage> DecodeImage(StorageVersion version, std::span<const uint8_t> bytes);

// Appends the first ImageSize(last index) bytes of `block` with the current
// user's ID and password (bytes 72-137) zeroed.
// REQUIRES: 0 <= block.header.last_index <= kMaxLastIndex.
void EncodeImage(const StoreBlock& block, ByteWriter& out);

// Copies `image` into `block`: the header and records 0 to its last index;
// records that the block held beyond that index are zeroed.
void CopyImageToBlock(const StoreImage& image, StoreBlock& block);

}  // namespace kex::keyledger
