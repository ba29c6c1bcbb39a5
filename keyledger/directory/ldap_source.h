// LdapDirectorySource: DirectorySource over one LdapConnection, bound with
// the service identity of the settings.
//
// The users and groups containers of the settings are the search bases;
// an empty one means the server's default naming context (the root DSE's
// defaultNamingContext, else its first namingContexts value). The directory's
// clock is the root DSE's currentTime; servers without it give the local
// UTC clock (the pass widens its windows to cover clock skew).
//
// Thread-safety: one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "keyledger/directory/directory_source.h"
#include "keyledger/directory/ldap_connection.h"

namespace kex::keyledger::directory {

// The connection options of `settings` with the given time limits.
ConnectOptions ConnectOptionsOf(const DirectorySettings& settings, std::chrono::milliseconds network_timeout,
                                std::chrono::milliseconds operation_timeout);

// Binds `connection` with the service identity of `settings` (user and
// password, or the current credentials).
Status BindService(LdapConnection& connection, const DirectorySettings& settings);

class LdapDirectorySource : public DirectorySource {
 public:
  // REQUIRES: `clock` outlives this object.
  explicit LdapDirectorySource(const platform::Clock& clock, std::chrono::milliseconds network_timeout = std::chrono::seconds(10),
                               std::chrono::milliseconds operation_timeout = std::chrono::seconds(120));

  Status Open(const DirectorySettings& settings) override;
  Result<platform::SystemTime> Clock() override;
  Status Groups(const std::optional<TimeWindow>& window,
                const std::function<Status(const DirectoryGroup&)>& on_group) override;
  Status Users(const std::optional<TimeWindow>& window,
               const std::function<Status(const DirectoryUser&)>& on_user) override;
  Status MembersOf(std::string_view group_dn, const std::function<Status(const std::string& dn)>& on_member) override;
  Result<std::optional<DirectoryUser>> UserByDn(std::string_view dn) override;
  Status DeletedUsers(const TimeWindow& window, const std::function<Status(const std::string& guid)>& on_guid) override;

  // The groups under the groups container with their names, for the
  // settings dialog: {guid, name, dn}.
  struct NamedGroup {
    std::string guid_text, name, dn;
  };
  Result<std::vector<NamedGroup>> ListGroups();

 private:
  Status Search(const std::string& base, const DirectoryQuery& query,
                const std::function<Status(const LdapEntry&)>& on_entry);

  const platform::Clock& clock_;
  std::chrono::milliseconds network_timeout_;
  std::chrono::milliseconds operation_timeout_;
  std::unique_ptr<LdapConnection> connection_;
  std::string users_base_;
  std::string groups_base_;
};

// A user entry as a DirectoryUser; an error names the entry and what it
// lacks.
Result<DirectoryUser> UserOfEntry(const LdapEntry& entry);

}  // namespace kex::keyledger::directory
