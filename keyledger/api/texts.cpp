#include "keyledger/api/texts.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "common/language/language.h"
#include "platform/data_root.h"

namespace kex::keyledger {
namespace {

// The library's own string table (English).
const std::map<std::string_view, std::string_view>& StringTable() {
  static const std::map<std::string_view, std::string_view> table = {
      {kTextCantRead, "Warning!\nCan't Read  Data from Registry!!\nPlease login as another user."},
      {kTextCantWrite, "Warning!\nCan't Write Data to Registry!!\nPlease login as another user."},
      {"IDS_PASS_LG_ERROR_PW", "The ID or the password is wrong."},
      {"IDS_PASS_LG_ERROR_TITTLE", "Login"},
      {"IDS_PASS_EC_ERROR_TITTLE", "Exchange ID"},
      {"IDS_X8050_LG_ERR_CHANGE_PASSWORD", "The password of this account must be changed before it can be used."},
      {"IDS_PASS_NEW_MSG_TITTLE", "Account"},
      {"IDS_PASS_LG_ERROR_BUSY", "Another login window is open. Please finish that login first."},
      {"IDS_PASS_LG_TITTLE_BUSY", "Login"},
      {"IDS_PASS_CF_MSG_TITTLE", "Confirmation"},
      {"IDS_X71_BACK_IMPORT_WARNING",
       "Importing the backup replaces every account on this computer. Do you want to continue?"},
      {"IDS_INPORT_TOKEN_TITLE", "Select the safe-mode token file (*.smt)"},
      {"IDS_TOKEN_ERR_FIND", "The token file could not be found or opened."},
      {"IDS_TOKEN_ERR_VAILD", "The token file is not valid for this computer."},
      {"IDS_TOKEN_ERR_KEY", "The token code is wrong."},
      {"IDS_PASS_CF_MSG_PERMIT", "%s is allowed to perform this operation."},
      {"IDS_PASS_CF_MSG_PERMIT2", "%s is not allowed to perform this operation."},
      {"IDS_PASS_CF_MSG_NO_PERMIT", "This operation is not permitted."},
      {"IDS_PWSET_G_USER", "User"},
      {"IDS_PWSET_G_PWUSER", "Power User"},
      {"IDS_PWSET_G_SUPERVISOR", "Supervisor"},
  };
  return table;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// Loaded when the library first needs a text; discarded when the file does
// not load (the string table serves then).
language::CLanguage* Language() {
  static std::once_flag once;
  static std::unique_ptr<language::CLanguage> lang;
  std::call_once(once, [] {
    Result<platform::DataRoot> root = platform::DataRoot::OpenDefault();
    auto l = std::make_unique<language::CLanguage>(
        language::LanguageBuild::kAccountLibrary,
        root.ok() ? root->Path("VIDOZADE.INI") : std::filesystem::path());
    if (l->LoadXml(ProgramFolder() / "Password.xml")) lang = std::move(l);
  });
  return lang.get();
}

}  // namespace

std::string Text(std::string_view key) {
  if (key.empty() || key.front() != '#') {
    // With a language file, its text stands, even an empty one.
    if (language::CLanguage* lang = Language()) return lang->GetText(key);
  }
  const auto& table = StringTable();
  const auto it = table.find(key);
  return it != table.end() ? std::string(it->second) : std::string(key);
}

}  // namespace kex::keyledger
