// The DVR list and the DVR groups of the process-local lists: the sorted name
// index, adding a DVR, lookups, host information and group membership.
//
// Thread-safety: none; the caller guards the lists (CMyButler holds the store
// mutex around every use).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "keyledger/store/lists.h"

namespace kex::keyledger {

// The longest DVR or group name (the stored field holds 35 bytes with its NUL).
inline constexpr std::size_t kMaxDvrNameLength = 34;

// Rebuilds lists.dvr_index from lists.dvrs. Of two entries in use with the
// same name (only possible in damaged stored data) the first is indexed.
void RebuildDvrIndex(StoreLists& lists);

// Position in lists.dvrs of the entry in use named `name` (case-insensitive,
// binary search in the name index), or -1.
int FindDvrPosition(const StoreLists& lists, std::string_view name);

// The number of the DVR in use named `name`, or -1.
int32_t FindDvrNumber(const StoreLists& lists, std::string_view name);

enum class AddDvrResult {
  kAdded,
  kNameInUse,  // an entry in use has that name already
  kBadName,    // empty, longer than kMaxDvrNameLength or holding a NUL
};

// Adds the DVR `name`: reuses the first entry not in use (it keeps its number;
// host information left from its earlier DVR is dropped), or appends an entry
// numbered by its position. `*number` (when given) receives the number.
AddDvrResult AddDvr(StoreLists& lists, std::string_view name, int32_t* number = nullptr);

// Host information of the entry at `position` (0-based position in the list,
// which is also the DVR number the server uses). SetHostInfo stores a copy of
// `bytes`; false when `bytes` is empty or the position is outside the list.
bool SetHostInfo(StoreLists& lists, int position, std::span<const uint8_t> bytes);
// nullopt when the position is outside the list.
std::optional<std::vector<uint8_t>> GetHostInfo(const StoreLists& lists, int position);
// False when the position is outside the list.
bool ClearHostInfo(StoreLists& lists, int position);

// The group numbered `number`, in use or not (the first of that number), or
// nullptr.
const DvrGroup* FindGroup(const StoreLists& lists, int32_t number);

// True when `dvr` is among the members of the group (binary search; the
// members are kept ascending). A negative `dvr` is never a member.
bool IsGroupMember(const DvrGroup& group, int32_t dvr);

}  // namespace kex::keyledger
