// SettingsAccess: this process's way to the directory settings, with a
// registry and a key-set cipher of its own (the store's cipher is not
// shared), serialised by one mutex. Used by the passes, the password check,
// the settings dialog and the command-line tool, in local mode too (the
// settings are made before directory mode is switched on).
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/keyset/key_set_cipher.h"
#include "keyledger/directory/directory_settings.h"
#include "platform/clock.h"
#include "platform/data_root.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::keyledger::directory {

class SettingsAccess {
 public:
  // Opens HKLM of `root` and a key-set cipher on `root`'s key containers.
  static Result<std::unique_ptr<SettingsAccess>> Open(const platform::DataRoot& root);
  // Over a registry and cipher the caller owns (tests). REQUIRES: both
  // outlive this object.
  SettingsAccess(platform::Registry& registry, KeySetCipher& cipher);
  ~SettingsAccess();

  // The stored settings (settings_store.h).
  Result<DirectorySettings> Load();
  // Validates (ValidateSettings) and stores `settings`; `new_password`
  // nullopt keeps the stored service password. A refusal's message is for
  // the user as it stands.
  Status Save(DirectorySettings settings, const std::optional<std::string>& new_password);
  // True when the stored settings switch directory mode on.
  bool ModeConfigured();
  // "PI" and the results of the last attempt.
  std::optional<platform::SystemTime> PassTime();
  Status SetPassTime(const platform::SystemTime& utc);
  Status SetLastPass(const LastPass& last);

 private:
  std::mutex mu_;
  std::unique_ptr<platform::Registry> owned_registry_;
  std::unique_ptr<KeySetCipher> owned_cipher_;
  platform::Registry* registry_;  // GUARDED_BY(mu_)
  KeySetCipher* cipher_;          // GUARDED_BY(mu_)
};

}  // namespace kex::keyledger::directory
