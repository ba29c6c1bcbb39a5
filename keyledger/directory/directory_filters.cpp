/*
 * Builds the LDAP filter text and the attribute list of each directory search as a DirectoryQuery.
 * Fixed terms are joined by And into one conjunction, a time window adds two modifyTimeStamp
 * bounds, and every value from outside passes through EscapeFilterValue or EscapeFilterBytes, so
 * it stays inside its own term. The attribute arrays live at namespace scope, so the spans in
 * returned queries stay valid for the whole program.
 */
#include "keyledger/directory/directory_filters.h"

#include <array>

#include "keyledger/directory/generalized_time.h"
#include "keyledger/directory/ldap_escape.h"

namespace kex::keyledger::directory {
namespace {

// Each returned query keeps a span over one of these arrays rather than a copy, so they need
// static storage; the order here is the order a caller sees.
constexpr std::array<const char*, 2> kGroupAttributes = {kAttrObjectGuid, kAttrDistinguishedName};
constexpr std::array<const char*, 1> kMemberAttributes = {kAttrDistinguishedName};
constexpr std::array<const char*, 5> kUserAttributes = {kAttrObjectGuid, kAttrAccountName, kAttrDistinguishedName,
                                                        kAttrAccountControl, kAttrMemberOf};
constexpr std::array<const char*, 1> kDeletedAttributes = {kAttrObjectGuid};

constexpr std::string_view kGroupTerms = "(objectClass=group)(name=*)";
constexpr std::string_view kUserTerms = "(objectcategory=person)(objectClass=user)(displayName=*)(userPrincipalName=*)";

// Both bounds include their ends; with from 2025-01-04 03:04:05 this writes
// (modifyTimeStamp>=20250104030405.0Z), and the day of week never reaches the text.
std::string WindowTerms(const TimeWindow& window) {
  return "(modifyTimeStamp>=" + EscapeFilterValue(FormatWindowTime(window.from)) + ")(modifyTimeStamp<=" +
         EscapeFilterValue(FormatWindowTime(window.to)) + ")";
}

// Expects complete "(...)" terms; it only adds the "(&" and ")" around them.
std::string And(std::string_view terms) { return "(&" + std::string(terms) + ")"; }

}  // namespace

DirectoryQuery AllGroupsQuery() { return {And(kGroupTerms), kGroupAttributes}; }

DirectoryQuery ChangedGroupsQuery(const TimeWindow& window) {
  return {And(std::string(kGroupTerms) + WindowTerms(window)), kGroupAttributes};
}

DirectoryQuery GroupMembersQuery(std::string_view group_dn) {
  return {And("(objectClass=user)(name=*)(memberOf=" + EscapeFilterValue(group_dn) + ")"), kMemberAttributes};
}

DirectoryQuery AllUsersQuery() { return {And(kUserTerms), kUserAttributes}; }

DirectoryQuery ChangedUsersQuery(const TimeWindow& window) {
  return {And(std::string(kUserTerms) + WindowTerms(window)), kUserAttributes};
}

DirectoryQuery UserByDnQuery(std::string_view dn) {
  return {And("(distinguishedName=" + EscapeFilterValue(dn) + ")"), kUserAttributes};
}

// objectGUID is compared as raw bytes, so every byte of the GUID goes in as a \hh escape, not as
// GUID text.
DirectoryQuery UserByGuidQuery(const Guid& guid) {
  return {And("(objectClass=user)(objectGUID=" + EscapeFilterBytes(guid) + ")"), kUserAttributes};
}

DirectoryQuery UserByAccountNameQuery(std::string_view account_name) {
  return {And("(objectcategory=person)(objectClass=user)(sAMAccountName=" + EscapeFilterValue(account_name) + ")"),
          kUserAttributes};
}

// Only objectGUID is requested, which is all a caller needs to find the account to remove.
DirectoryQuery DeletedUsersQuery(const TimeWindow& window) {
  return {And("(objectClass=user)(isDeleted=TRUE)" + WindowTerms(window)), kDeletedAttributes};
}

}  // namespace kex::keyledger::directory
