// What the processes sharing the block tell each other about the registry
// copy, kept in the block's reserved header bytes after the change counter
// (account_index.h):
//
//   offset 212  u64  copy generation: raised by every save of any process.
//                    A process whose lists were read at another generation
//                    reads them again before it uses or writes them, so no
//                    process ever saves lists older than the stored ones.
//   offset 220  u32  1 when the block holds the stored copy (or there was
//                    none: a first run), 0 while no process could read it.
//                    A block that does not hold the copy is never saved.
//
// They are written as zeros in a stored image (EncodeImage); whoever copies
// an image into the block stamps them again (StampAfterImage).
//
// Thread-safety: none; REQUIRES the store mutex for every function.
#pragma once

#include <cstdint>

#include "keyledger/store/layout.h"

namespace kex::keyledger {

inline constexpr std::size_t kCopyGenerationOffset = 212;
inline constexpr std::size_t kCopyHeldOffset = 220;
// The bytes the processes use to coordinate (from the change counter to the
// copy state): not part of the accounts, stored as zeros.
inline constexpr std::size_t kProcessWordsOffset = 204;
inline constexpr std::size_t kProcessWordsSize = 20;

uint64_t CopyGeneration(const StoreBlock& block);
// Raises the generation by one and returns the new value.
uint64_t RaiseCopyGeneration(StoreBlock& block);

bool BlockHoldsCopy(const StoreBlock& block);
void SetBlockHoldsCopy(StoreBlock& block, bool holds);

// After an image replaced the header: the generation goes above both
// `generation_before` and the image's, and the block holds a copy.
void StampAfterImage(StoreBlock& block, uint64_t generation_before);

}  // namespace kex::keyledger
