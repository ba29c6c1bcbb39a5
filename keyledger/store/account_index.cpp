#include "keyledger/store/account_index.h"

#include <algorithm>
#include <cstring>

#include "keyledger/store/block_access.h"
#include "platform/text.h"

namespace kex::keyledger {

static_assert(offsetof(StoreHeader, reserved1) == kChangeCounterOffset);

uint64_t ChangeCounter(const StoreBlock& block) {
  uint64_t v = 0;
  std::memcpy(&v, block.header.reserved1, sizeof v);
  return v;
}

void BumpChangeCounter(StoreBlock& block) {
  const uint64_t v = ChangeCounter(block) + 1;
  std::memcpy(block.header.reserved1, &v, sizeof v);
}

void RaiseChangeCounterAbove(StoreBlock& block, uint64_t before) {
  const uint64_t v = std::max(before, ChangeCounter(block)) + 1;
  std::memcpy(block.header.reserved1, &v, sizeof v);
}

std::string AccountIndex::Key(std::string_view id, bool case_sensitive) {
  return case_sensitive ? std::string(id) : platform::text::ToLower(id);
}

void AccountIndex::Rebuild(const StoreBlock& block, bool case_sensitive) {
  first_index_.clear();
  const int32_t last = block.header.last_index;
  for (int32_t i = 0; i <= last && i < kRecordCapacity; ++i) {
    const std::string_view id = platform::text::FieldView(block.records[i].id);
    if (!id.empty()) first_index_.emplace(Key(id, case_sensitive), i);  // keeps the first
  }
  valid_ = true;
  counter_ = ChangeCounter(block);
  last_index_ = last;
  case_sensitive_ = case_sensitive;
}

int32_t AccountIndex::Find(const StoreBlock& block, std::string_view id, bool case_sensitive) {
  if (id.empty()) return -1;
  if (!valid_ || counter_ != ChangeCounter(block) || last_index_ != block.header.last_index ||
      case_sensitive_ != case_sensitive) {
    Rebuild(block, case_sensitive);
  }
  const auto it = first_index_.find(Key(id, case_sensitive));
  if (it == first_index_.end()) return -1;
  const int32_t i = it->second;
  if (i <= block.header.last_index &&
      SameId(platform::text::FieldView(block.records[i].id), id, case_sensitive)) {
    return i;
  }
  // The block changed under a counter that was not raised: trust only a scan.
  valid_ = false;
  for (int32_t k = 0; k <= block.header.last_index && k < kRecordCapacity; ++k) {
    if (SameId(platform::text::FieldView(block.records[k].id), id, case_sensitive)) return k;
  }
  return -1;
}

}  // namespace kex::keyledger
