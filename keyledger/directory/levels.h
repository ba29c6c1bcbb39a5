// Account levels of directory users, from the groups they belong to.
//
// Group-map codes give levels: 1 (User) -> 3, 2 (Power User) -> 7,
// 3 (Supervisor) -> 15; any other code leaves a group unmapped. A user's
// level is the highest level among the mapped groups the user belongs to; the
// user's other groups do not count, whatever order the directory lists them
// in. Level 0: the user belongs to no mapped group and gets no account.
//
// Thread-safety: GroupLevels is a plain value; the functions are pure.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace kex::keyledger::directory {

uint16_t LevelOfCode(uint8_t code);

// The mapped groups, keyed by their DN in NormalizeDn form.
struct GroupLevels {
  std::map<std::string, uint8_t> code_by_dn;

  // Maps the group `dn` (as the directory spells it) to `code`; a code that
  // gives no level removes the group instead.
  void Set(std::string_view dn, uint8_t code);
  // The code of the group `dn`; 0 when it is not mapped.
  uint8_t CodeOf(std::string_view dn) const;
};

// The level of a user who belongs to the groups `member_of_dns` (memberOf
// values, as the directory spells them): the highest level of the mapped
// ones, 0 when none is mapped.
uint16_t UserLevel(std::span<const std::string> member_of_dns, const GroupLevels& groups);

}  // namespace kex::keyledger::directory
