/*
 * Wraps the settings-store functions behind one mutex. It works either over a registry and cipher
 * it opens and owns, or over ones a caller lends. Save fills in the password when none is given,
 * and it validates only settings that describe a directory.
 */
#include "keyledger/directory/settings_access.h"

#include "common/keyset/capi.h"
#include "keyledger/directory/settings_store.h"

namespace kex::keyledger::directory {

Result<std::unique_ptr<SettingsAccess>> SettingsAccess::Open(const platform::DataRoot& root) {
  Result<std::unique_ptr<platform::Registry>> registry = platform::Registry::Open(root, platform::Hive::kLocalMachine);
  if (!registry.ok()) return registry.status();
  // The owning pointers are set after construction. The raw pointers the constructor took stay
  // valid, because moving a unique_ptr keeps the object's address.
  auto cipher = std::make_unique<CMyCAPI>(root);
  auto access = std::make_unique<SettingsAccess>(**registry, *cipher);
  access->owned_registry_ = std::move(registry.value());
  access->owned_cipher_ = std::move(cipher);
  return access;
}

SettingsAccess::SettingsAccess(platform::Registry& registry, KeySetCipher& cipher)
    : registry_(&registry), cipher_(&cipher) {}

SettingsAccess::~SettingsAccess() = default;

Result<DirectorySettings> SettingsAccess::Load() {
  std::lock_guard lock(mu_);
  return LoadDirectorySettings(*registry_, *cipher_);
}

Status SettingsAccess::Save(DirectorySettings settings, const std::optional<std::string>& new_password) {
  std::lock_guard lock(mu_);
  // With no new password the stored one is kept. If the load fails or the stored password is
  // unreadable, the password is cleared, so the save seals an all-zero field.
  if (!new_password) {
    Result<DirectorySettings> stored = LoadDirectorySettings(*registry_, *cipher_);
    if (stored.ok() && !stored->password_unreadable) {
      settings.server.password = stored->server.password;
    } else {
      settings.server.password.clear();
    }
  } else {
    settings.server.password = *new_password;
  }
  // Settings that name no server and switch nothing on describe no
  // directory; they are kept as they are (the form may be half filled).
  const bool describes_nothing =
      settings.server.server.empty() && !settings.server.directory_mode && !settings.server.automatic;
  if (!describes_nothing) {
    if (std::optional<std::string> problem = ValidateSettings(settings)) return Status::InvalidArgument(*problem);
  }
  // Settings that describe nothing skip validation but are still sealed, encoded and written like
  // any others.
  return SaveDirectorySettings(*registry_, *cipher_, settings);
}

bool SettingsAccess::ModeConfigured() {
  std::lock_guard lock(mu_);
  return DirectoryModeConfigured(*registry_);
}

std::optional<platform::SystemTime> SettingsAccess::PassTime() {
  std::lock_guard lock(mu_);
  return ReadPassTime(*registry_);
}

Status SettingsAccess::SetPassTime(const platform::SystemTime& utc) {
  std::lock_guard lock(mu_);
  return WritePassTime(*registry_, utc);
}

Status SettingsAccess::SetLastPass(const LastPass& last) {
  std::lock_guard lock(mu_);
  return WriteLastPass(*registry_, last);
}

}  // namespace kex::keyledger::directory
