/*
 * Reads users and groups from an LDAP directory. Open connects using the settings, binds the
 * service account, and fills any empty search base from the root DSE. After that, each query
 * (groups, users, members of a group, one user by DN, deleted users, the group list) runs through
 * Search as a paged subtree search, converting each entry to the caller's type. An entry whose
 * objectGUID GuidFromBytes rejects, or a user without sAMAccountName or a readable
 * userAccountControl, ends the whole search with a corruption status. Before a successful Open,
 * each query and Clock returns InvalidArgument.
 */
#include "keyledger/directory/ldap_source.h"

#include <array>
#include <charconv>

#include "keyledger/directory/generalized_time.h"
#include "keyledger/directory/guid_text.h"
#include "keyledger/directory/ldap_escape.h"

namespace kex::keyledger::directory {
namespace {

// Copies the attribute names into the strings that SearchRequest holds.
std::vector<std::string> Names(std::span<const char* const> attributes) {
  return {attributes.begin(), attributes.end()};
}

Result<std::string> GuidOfEntry(const LdapEntry& entry) {
  // A missing objectGUID reaches GuidFromBytes as an empty byte span. When it gives no GUID, the
  // result is a corruption status naming the DN.
  const std::string raw = entry.First(kAttrObjectGuid);
  std::optional<Guid> guid =
      GuidFromBytes(std::span(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
  if (!guid) return Status::Corruption("\"" + entry.dn + "\" has no 16-byte objectGUID");
  return GuidText(*guid);
}

// The value of the first RDN of `dn` ("cn=Operators,ou=..." -> "Operators"),
// escapes as they stand.
std::string FirstRdnValue(std::string_view dn) {
  // Text without '=' is returned whole. The loop stops at the first unescaped ',' or '+' and steps
  // over an escape's two characters, so "cn=Smith\, John,ou=x" gives "Smith\, John". A lone
  // backslash at the end pushes `end` one past the size, which is why `min` is used.
  const std::size_t eq = dn.find('=');
  if (eq == std::string_view::npos) return std::string(dn);
  std::size_t end = eq + 1;
  while (end < dn.size() && dn[end] != ',' && dn[end] != '+') end += dn[end] == '\\' ? 2 : 1;
  return std::string(dn.substr(eq + 1, std::min(end, dn.size()) - eq - 1));
}

}  // namespace

// Server, port, TLS mode and CA file come from the settings. The two time-outs come from the
// caller.
ConnectOptions ConnectOptionsOf(const DirectorySettings& settings, std::chrono::milliseconds network_timeout,
                                std::chrono::milliseconds operation_timeout) {
  ConnectOptions o;
  o.server = settings.server.server;
  o.port = settings.server.port;
  o.tls = settings.general.tls;
  o.ca_file = settings.general.ca_file;
  o.network_timeout = network_timeout;
  o.operation_timeout = operation_timeout;
  return o;
}

Status BindService(LdapConnection& connection, const DirectorySettings& settings) {
  Status why;
  // current_credentials selects a GSSAPI bind with the process's Kerberos credentials; otherwise a
  // simple bind uses the configured user and password. Any result other than kBound returns the
  // reason the bind call put into `why`.
  const BindResult r = settings.server.current_credentials
                           ? connection.CurrentCredentialsBind(&why)
                           : connection.SimpleBind(settings.server.user, settings.server.password, &why);
  return r == BindResult::kBound ? Status::Ok() : why;
}

Result<DirectoryUser> UserOfEntry(const LdapEntry& entry) {
  Result<std::string> guid = GuidOfEntry(entry);
  if (!guid.ok()) return guid.status();
  DirectoryUser user;
  user.guid_text = *guid;
  user.dn = entry.dn;
  user.id = entry.First(kAttrAccountName);
  if (user.id.empty()) return Status::Corruption("\"" + entry.dn + "\" has no sAMAccountName");
  const std::string control = entry.First(kAttrAccountControl);
  int64_t value = 0;
  // The whole text must parse as an integer: "512" is accepted, while "512x" or "" is reported as
  // corruption.
  const auto [end, ec] = std::from_chars(control.data(), control.data() + control.size(), value);
  if (control.empty() || ec != std::errc() || end != control.data() + control.size()) {
    return Status::Corruption("\"" + entry.dn + "\" has no readable userAccountControl");
  }
  // The cast keeps a negative value's bit pattern, so the disabled bit is tested the same way for
  // any sign.
  user.disabled = (static_cast<uint64_t>(value) & kAccountDisabledBit) != 0;
  // Without memberOf, member_of stays empty.
  if (const std::vector<std::string>* groups = entry.Find(kAttrMemberOf)) user.member_of = *groups;
  return user;
}

LdapDirectorySource::LdapDirectorySource(const platform::Clock& clock, std::chrono::milliseconds network_timeout,
                                         std::chrono::milliseconds operation_timeout)
    : clock_(clock), network_timeout_(network_timeout), operation_timeout_(operation_timeout) {}

Status LdapDirectorySource::Open(const DirectorySettings& settings) {
  // The previous connection is dropped first, so a failed Open leaves the source closed rather
  // than still on the old server.
  connection_.reset();
  Result<std::unique_ptr<LdapConnection>> conn =
      LdapConnection::Open(ConnectOptionsOf(settings, network_timeout_, operation_timeout_));
  if (!conn.ok()) return conn.status();
  Status bound = BindService(**conn, settings);
  if (!bound.ok()) return bound;
  users_base_ = settings.server.users_container;
  groups_base_ = settings.server.groups_container;
  if (users_base_.empty() || groups_base_.empty()) {
    // This runs only when a container is unset. defaultNamingContext is used, else the first value
    // of namingContexts. The found base fills only the empty container, so a container that was
    // set is kept.
    Result<LdapEntry> dse = (*conn)->RootDse({"defaultNamingContext", "namingContexts"});
    if (!dse.ok()) return dse.status();
    std::string base = dse->First("defaultNamingContext");
    if (base.empty()) base = dse->First("namingContexts");
    if (base.empty()) return Status::NotFound("the server names no default naming context; set the containers");
    if (users_base_.empty()) users_base_ = base;
    if (groups_base_.empty()) groups_base_ = base;
  }
  // connection_ is set only after the bind and the base lookup succeed, so a failure at either
  // step leaves the source closed.
  connection_ = std::move(conn.value());
  return Status::Ok();
}

Status LdapDirectorySource::Search(const std::string& base, const DirectoryQuery& query,
                                   const std::function<Status(const LdapEntry&)>& on_entry) {
  if (!connection_) return Status::InvalidArgument("the directory is not open");
  // Every query is a subtree search with pages of 500.
  return connection_->Search({base, query.filter, Names(query.attributes), true, 500}, on_entry);
}

Result<platform::SystemTime> LdapDirectorySource::Clock() {
  if (!connection_) return Status::InvalidArgument("the directory is not open");
  Result<LdapEntry> dse = connection_->RootDse({"currentTime"});
  if (!dse.ok()) return dse.status();
  const std::string text = dse->First("currentTime");
  // When the server sends no currentTime, the local clock is used instead, converted to UTC.
  if (text.empty()) return platform::ToUtcSystemTime(clock_.Now());
  std::optional<platform::SystemTime> t = ParseGeneralizedTime(text);
  if (!t) return Status::Corruption("the server's currentTime \"" + text + "\" is not a generalized time");
  return *t;
}

Status LdapDirectorySource::Groups(const std::optional<TimeWindow>& window,
                                   const std::function<Status(const DirectoryGroup&)>& on_group) {
  // With a window, only groups changed within it are read; without one, all groups are read.
  return Search(groups_base_, window ? ChangedGroupsQuery(*window) : AllGroupsQuery(), [&](const LdapEntry& e) {
    Result<std::string> guid = GuidOfEntry(e);
    if (!guid.ok()) return guid.status();
    return on_group({*guid, e.dn});
  });
}

Status LdapDirectorySource::Users(const std::optional<TimeWindow>& window,
                                  const std::function<Status(const DirectoryUser&)>& on_user) {
  return Search(users_base_, window ? ChangedUsersQuery(*window) : AllUsersQuery(), [&](const LdapEntry& e) {
    Result<DirectoryUser> user = UserOfEntry(e);
    if (!user.ok()) return user.status();
    return on_user(*user);
  });
}

Status LdapDirectorySource::MembersOf(std::string_view group_dn,
                                      const std::function<Status(const std::string& dn)>& on_member) {
  return Search(users_base_, GroupMembersQuery(group_dn), [&](const LdapEntry& e) { return on_member(e.dn); });
}

Result<std::optional<DirectoryUser>> LdapDirectorySource::UserByDn(std::string_view dn) {
  std::optional<DirectoryUser> found;
  // Both sides are normalized, so the given DN matches the server's spelling despite differences
  // in case and in spaces around separators.
  const std::string wanted = NormalizeDn(dn);
  Status s = Search(users_base_, UserByDnQuery(dn), [&](const LdapEntry& e) {
    // Other entries may name the DN in an attribute derived from
    // distinguishedName (a group's member); only the user itself counts.
    if (NormalizeDn(e.dn) != wanted) return Status::Ok();
    Result<DirectoryUser> user = UserOfEntry(e);
    if (!user.ok()) return user.status();
    // If more than one user entry has the wanted DN, the last one seen is kept.
    found = std::move(user.value());
    return Status::Ok();
  });
  if (!s.ok()) return s;
  // nullopt means no user has this DN, which is not an error.
  return found;
}

Status LdapDirectorySource::DeletedUsers(const TimeWindow& window,
                                         const std::function<Status(const std::string& guid)>& on_guid) {
  return Search(users_base_, DeletedUsersQuery(window), [&](const LdapEntry& e) {
    Result<std::string> guid = GuidOfEntry(e);
    if (!guid.ok()) return guid.status();
    return on_guid(*guid);
  });
}

Result<std::vector<LdapDirectorySource::NamedGroup>> LdapDirectorySource::ListGroups() {
  std::vector<NamedGroup> groups;
  // Only objectGUID and cn are asked for, which is all a NamedGroup is built from besides the DN.
  static constexpr std::array<const char*, 2> kAttributes = {kAttrObjectGuid, "cn"};
  // Uses the filter of AllGroupsQuery but replaces its attributes.
  DirectoryQuery query{AllGroupsQuery().filter, kAttributes};
  Status s = Search(groups_base_, query, [&](const LdapEntry& e) {
    Result<std::string> guid = GuidOfEntry(e);
    if (!guid.ok()) return guid.status();
    std::string name = e.First("cn");
    // A group without cn is named by the value of its DN's first RDN, with its escapes left as
    // they stand.
    groups.push_back({*guid, name.empty() ? FirstRdnValue(e.dn) : name, e.dn});
    return Status::Ok();
  });
  if (!s.ok()) return s;
  return groups;
}

}  // namespace kex::keyledger::directory
