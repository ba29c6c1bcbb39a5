/*
 * Adapts the console's AccountLibrary calls to the keyledger C interface, one library call per
 * method, keeping only the low 16 bits of most answers. Texts are copied into NUL-terminated
 * strings that live until the call returns.
 */
#include "gatekeep/console/account_library.h"

#include <keyledger/keyledger.h>

#include <string>

#include "gatekeep/directory/records.h"

namespace kex::gatekeep::console {

// For example, kClientEmapServer gives 4, kClientVideoServer gives 2, and any type not listed
// gives 1.
int32_t ClientKind(int client_type) {
  switch (client_type) {
    case kClientVideoServer:
      return 2;
    case kClientEmapServer:
    case kClientControlCenter:
      return 4;
    default:
      return 1;
  }
}

AccountsState KeyledgerLibrary::Accounts() {
  // Only the low word names the state: PW_ERROR_OK means held, PW_ERROR_NO_ACCOUNT means none, and
  // any other code means unreadable.
  switch (HaveAccount() & 0xFFFF) {
    case PW_ERROR_OK: return AccountsState::kHeld;
    case PW_ERROR_NO_ACCOUNT: return AccountsState::kNone;
    default: return AccountsState::kUnreadable;
  }
}

int32_t KeyledgerLibrary::DvrClientCount() { return GetDVRClientNum(); }

uint16_t KeyledgerLibrary::ClientFt(int32_t command, int32_t kind, std::optional<std::string_view> name,
                                    std::optional<std::string_view> new_name) {
  // The library reads NUL-terminated texts.
  std::string name_text = name ? std::string(*name) : std::string();
  std::string new_text = new_name ? std::string(*new_name) : std::string();
  // An absent name is passed as nullptr, while a present but empty one is passed as a pointer to
  // an empty text.
  KL_DVR_COMMAND cmd{command, kind, name ? name_text.c_str() : nullptr,
                     new_name ? static_cast<void*>(new_text.data()) : nullptr};
  return static_cast<uint16_t>(DVRClientFt(&cmd) & 0xFFFF);
}

// This override always returns a value; nullopt comes only from the base class default.
std::optional<int> KeyledgerLibrary::OpenDirectorySettings() { return OpenADSettingDialog() & 0xFFFF; }

uint16_t KeyledgerLibrary::ShowPasswordSetup(uint64_t parent_window) {
  return static_cast<uint16_t>(ShowPassSetDlg(static_cast<KL_WINDOW>(parent_window)) & 0xFFFF);
}

}  // namespace kex::gatekeep::console
