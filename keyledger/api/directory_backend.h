// The library side of our directory settings dialog: lists the directory's
// groups with the settings as typed, stores the settings, and runs a pass in
// this process. Also used by kexctl's directory commands.
//
// Thread-safety: ListGroups and SynchroniseNow may run on any thread, one at
// a time, with no lock of the library held (they go to the network).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "keyledger/api/library.h"
#include "keyledger/dialogs/directory_settings_model.h"

namespace kex::keyledger {

// The dialog's starting values. NotFound-free: no stored settings give the
// defaults.
dialogs::DirectorySettingsSnapshot TakeDirectorySnapshot(Library& lib);

class DirectoryBackendImpl : public dialogs::DirectoryBackend {
 public:
  // REQUIRES: lib.initialized(); `lib` outlives this object.
  explicit DirectoryBackendImpl(Library& lib) : lib_(lib) {}

  Result<std::vector<dialogs::DirectoryGroupRow>> ListGroups(const directory::DirectorySettings& settings,
                                                            std::optional<std::string> new_password) override;
  Status Save(const directory::DirectorySettings& settings, std::optional<std::string> new_password) override;
  dialogs::DirectoryPassReport SynchroniseNow() override;

 private:
  Library& lib_;
};

}  // namespace kex::keyledger
