// DirectorySource: what a synchronisation pass reads from the directory.
// LdapDirectorySource (ldap_source.h) reads a real server; tests use
// testing/fake_source.h.
//
// Every read calls its callback once per object, in the server's order; a
// callback's non-OK status ends the read with that status. Any failure
// (bind refused, time-out, a server limit, an object without a usable
// objectGUID or account name) is returned as a non-OK status: the pass then
// changes nothing.
//
// Thread-safety: one thread at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/directory/directory_filters.h"
#include "keyledger/directory/directory_settings.h"
#include "platform/clock.h"
#include "platform/status.h"

namespace kex::keyledger::directory {

struct DirectoryGroup {
  std::string guid_text;  // upper-case "{...}"
  std::string dn;
};

struct DirectoryUser {
  std::string guid_text;
  std::string dn;
  std::string id;  // sAMAccountName
  bool disabled = false;
  std::vector<std::string> member_of;  // DNs of the user's groups
};

class DirectorySource {
 public:
  virtual ~DirectorySource() = default;

  // Connects and binds with the service identity of `settings`.
  virtual Status Open(const DirectorySettings& settings) = 0;
  // The directory's clock, UTC.
  virtual Result<platform::SystemTime> Clock() = 0;
  // Groups under the groups container; with a window only those changed in it.
  virtual Status Groups(const std::optional<TimeWindow>& window,
                        const std::function<Status(const DirectoryGroup&)>& on_group) = 0;
  // Users under the users container; with a window only those changed in it.
  virtual Status Users(const std::optional<TimeWindow>& window,
                       const std::function<Status(const DirectoryUser&)>& on_user) = 0;
  // DNs of the users that are members of `group_dn`.
  virtual Status MembersOf(std::string_view group_dn, const std::function<Status(const std::string& dn)>& on_member) = 0;
  // The user with this DN; nullopt when there is none (any more).
  virtual Result<std::optional<DirectoryUser>> UserByDn(std::string_view dn) = 0;
  // objectGUID texts of the users deleted in the window.
  virtual Status DeletedUsers(const TimeWindow& window, const std::function<Status(const std::string& guid)>& on_guid) = 0;
};

}  // namespace kex::keyledger::directory
