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

// The number the next AddDvr hands out: that of the first entry not in use,
// else the list's length (an appended entry is numbered by its position).
int32_t NextDvrNumber(const StoreLists& lists);

// The number the next AddGroup hands out: that of the first group not in
// use, else the lowest number from the list's length up that no group has.
int32_t NextGroupNumber(const StoreLists& lists);

// The group in use named `name` (without regard to case), or nullptr.
const DvrGroup* FindGroupByName(const StoreLists& lists, std::string_view name);

enum class GroupResult {
  kDone,
  kNameInUse,  // another group in use has that name (without regard to case)
  kBadName,    // empty, longer than kMaxDvrNameLength or holding a NUL
  kNotFound,   // no group in use has that number
};

// Group members are kept ascending, once each, and only DVRs of the list in
// use: AddGroup and EditGroup drop every other number from `members`. A
// group may be left without members.

// Adds the group `name`: reuses the first group not in use (it keeps its
// number), or appends one numbered NextGroupNumber. `*number` (when given)
// receives the number.
GroupResult AddGroup(StoreLists& lists, std::string_view name, std::vector<int32_t> members,
                     int32_t* number = nullptr);

// Gives the group in use numbered `number` the name and the members.
GroupResult EditGroup(StoreLists& lists, int32_t number, std::string_view name, std::vector<int32_t> members);

// The group in use numbered `number` becomes unused, without name and
// members (its number is handed out again by AddGroup). Accounts restricted
// to it are not changed here. kNotFound when no group in use has the number.
GroupResult DeleteGroup(StoreLists& lists, int32_t number);

}  // namespace kex::keyledger
