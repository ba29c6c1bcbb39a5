/*
 * Gives the account library its user-visible texts by key. A language file loaded once per process
 * takes precedence, and a built-in English table serves when that file does not load. TextIfAny
 * returns "" for an unknown key, while Text returns the key itself. Keys starting with '#' skip
 * the language file in Text. LanguageWindowLook takes the font and reading direction from the same
 * language file.
 */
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
  // A function-local static is built once, on first use, and C++ makes that initialisation
  // thread-safe.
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
      // The dialogs' texts.
      {"ID", "ID :"},
      {"Password", "Password :"},
      {"PW_CONFIRM", "Password Confirmation :"},
      {"Hint", "Hint :"},
      {"OK", "OK"},
      {"Cancel", "Cancel"},
      {"IDD_PASS_LOGIN_DLG", "Login"},
      {"IDC_PASS_LG_FORGET", "Forgot Password"},
      {"IDC_PASS_LG_CHANGE_PW", "Change Password"},
      {"IDC_BTN_SEND_EMAIL", "Send Password"},
      {"IDS_PASS_LG_MSG_TITTLE", "Login"},
      {"IDS_PASS_LG_NOID", "Please enter your ID first."},
      {"IDS_PASS_LG_NOHINT", "This ID has no hint."},
      {"IDS_PASS_LG_HINT", "Hint: "},
      {"IDS_X84_MAIL_MSG2",
       "Send Password mails the passwords to the e-mail addresses stored with the accounts.\\r\\nWith an ID it "
       "mails that account's password; without one, every Supervisor's."},
      {"IDD_PASS_FIRST_DLG", "First Execution of Varuror-Uveviruvazad System"},
      {"IDD_PASS_FIRST_DLG_1",
       "You execute Varuror-Uveviruvazad system at first time.\nPlease enter Supervisor ID,Password."},
      {"IDC_BTN_FIRST_EMAIL", "E-Mail List"},
      {"IDB_PASS_FS_CHK_AUTOLG", "Auto Login:"},
      {"IDC_PASS_FS_STC_AUTOLG",
       "To memorize this ID and password ,and to login when you execute Varuror-Uveviruvazad system everytime."},
      {"IDC_PASS_FS_CHK_REMOVE", "Allow removing password system"},
      {"IDS_PASS_NEW_NOID", "Please enter an ID."},
      {"IDS_PASS_NEW_ID_USED", "This ID is used already. Please choose another one."},
      {"IDS_PASS_NEW_PW", "The password and its confirmation differ."},
      {"IDS_X84_MAIL_MSG", "No e-mail address was entered. Do you want to enter one now?"},
      {"ID_X8050_PWSET_MENU_CHANGEPW", "Change Password"},
      {"New_Password", "New Password "},
      {"New_Password2", "New Password :"},
      {"Confirmation", "Confirmation :"},
      {"New_Hint", "New Hint"},
      {"NoIDPW", "Please enter the ID and the new password."},
      {"WeakPassword",
       "Password need contains at least three combinations (1) uppercase English, (2) lowercase English, (3) "
       "number, (4) special symbol, and longer than 7 characters."},
      {"IDS_PW_ERROR_TITLE", "Outpost Surveillance System"},
      {"IDD_PWSET_RECHECK", "Edit other Supervisor's Password"},
      {"IDD_PWSET_RECHECK_1", "Please enter this ID's password :"},
      {"IDD_PASS_CONF_DLG", "Privilege Confirmation"},
      {"IDD_PASS_CONF_DLG_1", "Please enter an ID and password."},
      {"IDD_61_SAVEMODE_DLG", "Enter Token Code"},
      {"IDC_STC_TOKEN_NOTE",
       "In \"Safe Mode(Boot)\",users must locate \"Token File\" and enter \"Token Code\" to exit from the "
       "Station-Desktop."},
      {"IDS_TOKEN_TITLE_PROOF", "Please enter the token code of the token file you chose."},
      {"IDC_Token_Code", "Token Code:"},
      {"IDD_61_SAVEMODE_DLG_1",
       "Enter the Code up to 32 characters with the combination of alphabets(ignoring case) and digits."},
  };
  return table;
}

// Reads the running executable's path. On error it returns an empty path, and the XML name is then
// looked up relative to the current directory.
std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// Loaded when the library first needs a text; discarded when the file does
// not load (the string table serves then).
language::CLanguage* Language() {
  // call_once tries the load once per process. A failed load leaves lang null for good and is not
  // retried.
  static std::once_flag once;
  static std::unique_ptr<language::CLanguage> lang;
  std::call_once(once, [] {
    // If the data root cannot be opened, the language object gets an empty settings path.
    Result<platform::DataRoot> root = platform::DataRoot::OpenDefault();
    auto l = std::make_unique<language::CLanguage>(
        language::LanguageBuild::kAccountLibrary,
        root.ok() ? root->Path("VIDOZADE.INI") : std::filesystem::path());
    // Only an object whose XML loaded is kept.
    if (l->LoadXml(ProgramFolder() / "Password.xml")) lang = std::move(l);
  });
  return lang.get();
}

}  // namespace

std::string TextIfAny(std::string_view key) {
  // An empty key yields "" without looking at either source.
  if (key.empty()) return "";
  // With a language file loaded, its text is returned even when empty, and the built-in table is
  // not consulted.
  if (language::CLanguage* lang = Language()) return lang->GetText(key);
  const auto& table = StringTable();
  const auto it = table.find(key);
  return it != table.end() ? std::string(it->second) : std::string();
}

WindowLook LanguageWindowLook() {
  WindowLook look;
  if (language::CLanguage* lang = Language()) {
    look.font_face = lang->font().face;
    // A character height of 12 pixels is 9 points on a 96-dpi screen.
    look.point_size = (lang->font().height < 0 ? -lang->font().height : lang->font().height) * 72 / 96;
    look.right_to_left = lang->IsRightToLeft();
  }
  // Without a language file the WindowLook defaults are returned unchanged.
  return look;
}

std::string Text(std::string_view key) {
  // An empty key does not begin with '#', so unlike TextIfAny it is passed to the language file.
  if (key.empty() || key.front() != '#') {
    // With a language file, its text stands, even an empty one.
    if (language::CLanguage* lang = Language()) return lang->GetText(key);
  }
  const auto& table = StringTable();
  const auto it = table.find(key);
  // An unknown key comes back as itself. For example, an unlisted "#Title" returns "#Title".
  return it != table.end() ? std::string(it->second) : std::string(key);
}

}  // namespace kex::keyledger
