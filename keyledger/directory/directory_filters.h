// The searches a pass and the login check make: filter text and the
// attributes each one asks for. Every outside value goes into a filter
// through the escapers of ldap_escape.h.
//
// Thread-safety: pure functions; the attribute lists are static constants.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "keyledger/directory/guid_text.h"
#include "platform/clock.h"

namespace kex::keyledger::directory {

// Attribute names the searches read.
inline constexpr const char* kAttrObjectGuid = "objectGUID";
inline constexpr const char* kAttrDistinguishedName = "distinguishedName";
inline constexpr const char* kAttrAccountName = "sAMAccountName";
inline constexpr const char* kAttrAccountControl = "userAccountControl";
inline constexpr const char* kAttrMemberOf = "memberOf";

// userAccountControl bit of a disabled account.
inline constexpr uint32_t kAccountDisabledBit = 0x2;

// Changes between two readings of the directory's clock, both in UTC; the
// window includes both ends.
struct TimeWindow {
  platform::SystemTime from{};
  platform::SystemTime to{};
};

struct DirectoryQuery {
  std::string filter;
  // Static strings; the caller adds the terminating null pointer its search
  // call wants.
  std::span<const char* const> attributes;
};

// Groups: objectGUID and distinguishedName.
DirectoryQuery AllGroupsQuery();
DirectoryQuery ChangedGroupsQuery(const TimeWindow& window);

// The users that are members of the group `group_dn` (the DN as the
// directory returned it): distinguishedName.
DirectoryQuery GroupMembersQuery(std::string_view group_dn);

// Users: objectGUID, sAMAccountName, distinguishedName, userAccountControl
// and memberOf (the groups that decide the user's level).
DirectoryQuery AllUsersQuery();
DirectoryQuery ChangedUsersQuery(const TimeWindow& window);
DirectoryQuery UserByDnQuery(std::string_view dn);
DirectoryQuery UserByGuidQuery(const Guid& guid);
// The login lookup: `account_name` is what the user typed.
DirectoryQuery UserByAccountNameQuery(std::string_view account_name);

// Users deleted in the window: objectGUID.
DirectoryQuery DeletedUsersQuery(const TimeWindow& window);

}  // namespace kex::keyledger::directory
