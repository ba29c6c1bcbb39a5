#include "keyledger/api/directory_backend.h"

#include "keyledger/directory/ldap_source.h"
#include "keyledger/directory/settings_access.h"

namespace kex::keyledger {

dialogs::DirectorySettingsSnapshot TakeDirectorySnapshot(Library& lib) {
  dialogs::DirectorySettingsSnapshot snapshot;
  snapshot.mode_in_force = lib.butler().directory_mode();
  if (directory::SettingsAccess* access = lib.directory_settings()) {
    Result<directory::DirectorySettings> stored = access->Load();
    if (stored.ok()) {
      snapshot.settings = std::move(stored.value());
      snapshot.password_set = !snapshot.settings.server.password.empty() || snapshot.settings.password_unreadable;
    }
  }
  snapshot.settings.server.password.clear();
  return snapshot;
}

Result<std::vector<dialogs::DirectoryGroupRow>> DirectoryBackendImpl::ListGroups(
    const directory::DirectorySettings& typed, std::optional<std::string> new_password) {
  directory::SettingsAccess* access = lib_.directory_settings();
  if (access == nullptr) return Status::Unsupported("the directory settings cannot be read on this machine");
  directory::DirectorySettings settings = typed;
  if (new_password) {
    settings.server.password = *new_password;
  } else {
    Result<directory::DirectorySettings> stored = access->Load();
    settings.server.password = stored.ok() ? stored->server.password : std::string();
  }
  directory::LdapDirectorySource source(lib_.clock(), std::chrono::seconds(10), std::chrono::seconds(30));
  if (Status s = source.Open(settings); !s.ok()) return s;
  Result<std::vector<directory::LdapDirectorySource::NamedGroup>> groups = source.ListGroups();
  if (!groups.ok()) return groups.status();
  std::vector<dialogs::DirectoryGroupRow> rows;
  rows.reserve(groups->size());
  for (auto& g : *groups) rows.push_back({std::move(g.guid_text), std::move(g.name), std::move(g.dn)});
  return rows;
}

Status DirectoryBackendImpl::Save(const directory::DirectorySettings& settings,
                                  std::optional<std::string> new_password) {
  directory::SettingsAccess* access = lib_.directory_settings();
  if (access == nullptr) return Status::Unsupported("the directory settings cannot be stored on this machine");
  Status s = access->Save(settings, new_password);
  if (s.ok()) {
    lib_.trace().Add("Directory settings saved");
    if (directory::DirectoryService* service = lib_.directory()) service->SettingsChanged();
  }
  return s;
}

dialogs::DirectoryPassReport DirectoryBackendImpl::SynchroniseNow() {
  dialogs::DirectoryPassReport report;
  directory::DirectoryService* service = lib_.directory();
  if (service == nullptr) {
    report.message =
        "this program does not run in directory mode; the accounts follow the directory once the programs restart "
        "with directory mode on";
    return report;
  }
  const directory::PassOutcome o = service->Synchronise(true);
  report.ok = o.result == directory::PassResult::kCompleted;
  if (!report.ok) report.message = o.status.message();
  report.added = o.stats.added;
  report.updated = o.stats.updated;
  report.removed = o.stats.removed + o.stats.relevelled;
  report.skipped = static_cast<int>(o.stats.skipped_ids.size());
  return report;
}

}  // namespace kex::keyledger
