#include "gatekeep/startup/autorun.h"

#include <string>

namespace kex::gatekeep {

AutorunEntry::AutorunEntry(platform::Registry& hkcu, std::filesystem::path program,
                           std::filesystem::path autostart_folder)
    : hkcu_(hkcu),
      program_(std::move(program)),
      autostart_(std::move(autostart_folder), std::string(kAutostartFileName)) {}

Status AutorunEntry::Install() {
  Result<bool> created = hkcu_.CreateKey(kRunKey);
  if (!created.ok()) return created.status();
  KEX_RETURN_IF_ERROR(
      hkcu_.SetString(kRunKey, kRunValue, program_.string() + " " + std::string(kAutoArgument)));
  return autostart_.Install(kRunValue, program_, {std::string(kAutoArgument)});
}

Status AutorunEntry::Remove() {
  Status value = hkcu_.DeleteValue(kRunKey, kRunValue);
  if (value.IsNotFound()) value = Status::Ok();
  const Status file = autostart_.Remove();
  return value.ok() ? file : value;
}

}  // namespace kex::gatekeep
