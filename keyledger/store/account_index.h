// AccountIndex: a process-local map from account IDs to record indexes, so
// that finding an account does not scan 20,000 records.
//
// The block carries a change counter (8 bytes at header offset 204, in the
// reserved bytes). Every change that can add, remove, move or rename a record
// raises it (BumpChangeCounter); an index built at another counter, another
// last index or another case rule is rebuilt by one scan before it answers.
// A hit is checked against the record itself, so the index answers exactly
// what the scan would: the first record with that ID, or -1.
//
// Thread-safety: none; used under the store mutex, which also guards the
// block's counter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "keyledger/store/layout.h"

namespace kex::keyledger {

inline constexpr std::size_t kChangeCounterOffset = 204;

uint64_t ChangeCounter(const StoreBlock& block);
// REQUIRES: the store mutex is held.
void BumpChangeCounter(StoreBlock& block);
// Sets the counter above both `before` and the block's current value (after
// a load wrote a stored counter into the block).
void RaiseChangeCounterAbove(StoreBlock& block, uint64_t before);

class AccountIndex {
 public:
  // The first index in 0..last index whose ID equals `id` (without regard to
  // case unless `case_sensitive`), or -1.
  int32_t Find(const StoreBlock& block, std::string_view id, bool case_sensitive);

 private:
  void Rebuild(const StoreBlock& block, bool case_sensitive);
  static std::string Key(std::string_view id, bool case_sensitive);

  bool valid_ = false;
  uint64_t counter_ = 0;
  int32_t last_index_ = -1;
  bool case_sensitive_ = false;
  std::unordered_map<std::string, int32_t> first_index_;
};

}  // namespace kex::keyledger
