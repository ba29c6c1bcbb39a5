#include "keyledger/store/copy_state.h"

#include <algorithm>
#include <cstring>

#include "keyledger/store/account_index.h"

namespace kex::keyledger {

static_assert(kCopyGenerationOffset >= kChangeCounterOffset + sizeof(uint64_t));
static_assert(kCopyHeldOffset + sizeof(uint32_t) <= offsetof(StoreHeader, version));

namespace {

template <typename T>
T ReadAt(const StoreBlock& block, std::size_t offset) {
  T v{};
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&block.header) + offset, sizeof v);
  return v;
}

template <typename T>
void WriteAt(StoreBlock& block, std::size_t offset, T v) {
  std::memcpy(reinterpret_cast<uint8_t*>(&block.header) + offset, &v, sizeof v);
}

}  // namespace

uint64_t CopyGeneration(const StoreBlock& block) { return ReadAt<uint64_t>(block, kCopyGenerationOffset); }

uint64_t RaiseCopyGeneration(StoreBlock& block) {
  const uint64_t v = CopyGeneration(block) + 1;
  WriteAt(block, kCopyGenerationOffset, v);
  return v;
}

bool BlockHoldsCopy(const StoreBlock& block) { return ReadAt<uint32_t>(block, kCopyHeldOffset) == 1; }

void SetBlockHoldsCopy(StoreBlock& block, bool holds) { WriteAt<uint32_t>(block, kCopyHeldOffset, holds ? 1 : 0); }

void StampAfterImage(StoreBlock& block, uint64_t generation_before) {
  WriteAt(block, kCopyGenerationOffset, std::max(generation_before, CopyGeneration(block)) + 1);
  SetBlockHoldsCopy(block, true);
}

}  // namespace kex::keyledger
