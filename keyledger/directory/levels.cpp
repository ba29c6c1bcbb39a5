/*
 * Maps group-map codes to account levels, and a user's memberOf DNs to the highest of those
 * levels. Set and CodeOf both key groups by NormalizeDn, so two spellings of one DN meet in one
 * entry.
 */
#include "keyledger/directory/levels.h"

#include <algorithm>

#include "keyledger/directory/ldap_escape.h"

namespace kex::keyledger::directory {

uint16_t LevelOfCode(uint8_t code) {
  switch (code) {
    case 1:
      return 3;
    case 2:
      return 7;
    case 3:
      return 15;
    default:
      return 0;
  }
}

void GroupLevels::Set(std::string_view dn, uint8_t code) {
  std::string key = NormalizeDn(dn);
  // A code without a level erases the group rather than storing it, so CodeOf then gives 0 for
  // that group.
  if (LevelOfCode(code) == 0) {
    code_by_dn.erase(key);
  } else {
    code_by_dn[std::move(key)] = code;
  }
}

uint8_t GroupLevels::CodeOf(std::string_view dn) const {
  const auto it = code_by_dn.find(NormalizeDn(dn));
  return it == code_by_dn.end() ? 0 : it->second;
}

uint16_t UserLevel(std::span<const std::string> member_of_dns, const GroupLevels& groups) {
  uint16_t level = 0;
  for (const std::string& dn : member_of_dns) level = std::max(level, LevelOfCode(groups.CodeOf(dn)));
  return level;
}

}  // namespace kex::keyledger::directory
