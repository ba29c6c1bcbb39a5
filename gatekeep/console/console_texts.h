// Texts of the server console: messages, questions, titles and dialog texts,
// each with its language key, string-table number and built-in English text.
//
// A text is looked up in the language table first; the built-in text serves
// when no table is loaded or the key is missing. Texts may come from a
// language file, so they are filled by FillText and never reach printf.
//
// Thread-safety: immutable tables and pure functions (apart from calling the
// caller's lookup).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/language/ui_text.h"
#include "gatekeep/eventlog/event_catalogue.h"

namespace kex::gatekeep::console {

using gatekeep::TextLookup;

using language::FillText;
using language::Text;
using language::UiText;

namespace texts {
// Program and state.
inline constexpr UiText kAppTitle{"IDS_APP_TITLE", 2000, "Authentication Server"};
inline constexpr UiText kNoPrivilege{"NO_PRIVILEGE", 0, "No Privilege!"};
// Both title texts carry one %s placeholder and differ only in the state word, so they are filled
// the same way.
inline constexpr UiText kTitleOnline{"IDS_SERVER_START", 2002, "%s -- Online"};
inline constexpr UiText kTitleOffline{"IDS_SERVER_STOP", 2003, "%s -- Offline"};
// The status line carries two %d placeholders, filled in the order the arguments are given.
inline constexpr UiText kStatusLine{"IDS_COUNT_CLIENT", 2100, "Status: [ Client: %d / %d ]"};
// This is the message ConsoleController::NotSupported shows to an administrator.
inline constexpr UiText kNotSupported{"", 0, "Not support in this version!"};
inline constexpr UiText kSecureLayerMissing{"IDS_ERROR_RSA", 2057,
                                            "This program requires Windows 2000 Sevice Pack 2 or later for "
                                            "security purpose, please update your system."};
// Buttons whose texts name settings pages in event 6.
inline constexpr UiText kButtonSetup{"IDS_BTN_SETUP", 2014, "Server Setup"};
// kButtonSetup, kButtonAccounts and kButtonLog are what ServerSetup, PasswordSetup and LogSetup
// pass to LogSettingsEvent once their dialog was accepted.
inline constexpr UiText kButtonAccounts{"IDS_BTN_KEYLEDGER", 2015, "Account Setup"};
inline constexpr UiText kButtonLog{"IDS_BTN_LOG", 2016, "Log"};
inline constexpr UiText kChangeAdminPassword{"IDS_CHANGE_ADMIN_PW", 2107, "Change Administrator Password"};
// Service control.
inline constexpr UiText kPortInUse{"IDS_ERROR_PORT", 2050, "The port (%d) has already been used by (%s)!"};
// DoStartService shows this when the listener's Start fails, right after it logs the start-failed
// event.
inline constexpr UiText kStartFailed{"IDS_ERROR_START_SERVER", 2051, "Failed to start server!"};
// DoStartService shows this when the Authorized ID is empty. A logged-in administrator then gets
// Server Setup opened.
inline constexpr UiText kIdNeededToStart{"IDS_ERROR_VALID_ID1", 2054,
                                         "Authorized ID can't be empty, please set it before start service."};
// A shorter variant that says nothing about starting the service.
inline constexpr UiText kIdEmpty{"IDS_ERROR_VALID_ID2", 2055, "Authorized ID can't be empty!"};
// StopService asks this only while clients are online; a No answer cancels the stop.
inline constexpr UiText kConfirmStop{"IDS_MSG_CONFIRM_CLOSE", 2060,
                                     "There are some clients online, are you sure to stop the server?"};
// RangeText fills this with the two bounds already turned into decimal strings, so the %d markers
// receive text, not numbers.
inline constexpr UiText kRange{"ERROR_RANGE", 0, "Please enter an integer between %d and %d."};
inline constexpr UiText kEmptyIp{"IDS_ERROR_EMPTY_IP", 0, "IP can't be empty!"};
inline constexpr UiText kNoteSecure{"IDS_NOTE_RSA", 2083,
                                    "Enabling this feature will enhance the security, but all subscribers "
                                    "using earlier version than 7.0 cannot log in anymore."};
// The two white-list messages cover a malformed address and a range whose end is below its start.
inline constexpr UiText kWhiteListBadAddress{"IDS_ERROR_IPLIST_ADDRESS", 0,
                                             "Please enter an IP address such as 192.168.0.10."};
inline constexpr UiText kWhiteListBadRange{"IDS_ERROR_IPLIST_RANGE", 0,
                                           "The last address of a range must not be lower than the first."};
// Here %s takes the port as text rather than %d.
inline constexpr UiText kRouterMapped{"IDS_ROUTER_DONE", 0,
                                      "The router now forwards port %s to this server."};
inline constexpr UiText kRouterMissing{"IDS_ROUTER_NONE", 0, "No router that maps ports was found."};
// MapPortOnRouter sends this as the description of the port mapping it asks the router to add.
inline constexpr UiText kRouterNote{"IDS_ROUTER_NOTE", 2109, "Gatekeep Command Port"};
inline constexpr UiText kNoAccounts{"IDS_MSG_NO_ACCOUNT", 2061,
                                    "There are no accounts on this server.  Would you like to create one now?"};
// Directory.
inline constexpr UiText kDataFileFailed{"IDS_ERROR_CLIENT_DATA", 2056, "Failed to open data file! (Error: %d)"};
inline constexpr UiText kAccountsUnreadable{"IDS_ERROR_ACCOUNT_DATA", 0,
                                            "The account data cannot be read. The client list is kept; repair "
                                            "the account data or set it aside (kexctl store set-aside), then "
                                            "restart the server."};
inline constexpr UiText kRootDvr{"IDS_TREE_ROOT", 2020, "DVR List"};
inline constexpr UiText kRootEmap{"IDS_TREE_ROOT_EMAP", 2125, "EMap Server List"};
inline constexpr UiText kRootControlCenter{"IDS_TREE_ROOT_CCENTER", 2126, "Control Center List"};
inline constexpr UiText kAreaName{"IDS_TREE_GROUP", 2021, "Area"};
// kAreaNameNumbered takes one %d, while kAreaName has no placeholder.
inline constexpr UiText kAreaNameNumbered{"IDS_TREE_GROUP_N", 2022, "Area %d"};
// The leading and trailing spaces belong to the built-in text, as with kRootEntry below.
inline constexpr UiText kDefaultArea{"IDS_TREE_DEFAULT_GROUP", 2023, " Unclassified "};
inline constexpr UiText kNameEmpty{"IDS_MSG_EMPTY_ID", 2064, "Name can't be empty!"};
inline constexpr UiText kNameInvalidChar{"IDS_MSG_INVALID_CHAR", 2065,
                                         "Name can't include the following char:\n\\ / : * ? \" < > |"};
// %s takes the name in question, shown inside quotes.
inline constexpr UiText kNameExists{"IDS_NAME_EXIST", 2102, "This name \"%s\" already exists."};
inline constexpr UiText kAreaMissing{"IDS_GROUP_NO_EXIST", 2103, "The Area \"%s\" doesn't exist."};
// The double spaces around the quoted name are part of the built-in text.
inline constexpr UiText kMoveClient{"IDS_MOVE_CLIENT", 2104, "Move  \"%s\"  to"};
inline constexpr UiText kRootEntry{"IDS_ROOT_NAME", 2110, " [ Root ]"};
inline constexpr UiText kNoMatch{"IDS_MSG_FIND_CLIENT", 2063, "No match name."};
inline constexpr UiText kDeleteOnline{"IDS_MSG_DEL_CLIENT", 2067,
                                      "Client is online now!\n\nIf you delete it, the connection will be "
                                      "lost.\n\nAre you sure?"};
inline constexpr UiText kAreYouSure{"IDS_ARE_YOU_SURE", 2101, "Are you sure?"};
// Backup.
inline constexpr UiText kBackupFilter{"IDS_BKFILE_FILTER", 2105,
                                      "Authentication Server Backup File (*.asb)|*.asb|"};
// In both export texts, %s takes the destination the export was written to.
inline constexpr UiText kExportOk{"IDS_MSG_EXPORT_OK", 2070, "Success to export account data to %s"};
inline constexpr UiText kExportFailed{"IDS_MSG_EXPORT_FAIL", 2071, "Failed to export account data to %s"};
inline constexpr UiText kReplaceAccounts{"IDS_MSG_REPLACE_ACCOUNTS", 2005,
                                         "You have accounts in list. Do you want to replace those with old "
                                         "accounts?"};
inline constexpr UiText kImportOffer{"IDS_MSG_IMPORT_ACCOUNT", 2069,
                                     "There are no accounts on this server. Would you like to import the "
                                     "backup data?"};
inline constexpr UiText kImportOk{"IDS_MSG_IMPORT_OK", 2072, "Success to import account data from %s"};
// Two placeholders, the file as %s and then the error as %d, in this order.
inline constexpr UiText kImportFailed{"IDS_MSG_IMPORT_FAIL", 2073,
                                      "Failed to import account data from %s\n(Error: %d)"};
// Administrator.
inline constexpr UiText kWrongPassword{"IDS_ERROR_PASSWORD", 2052, "Wrong Password!"};
inline constexpr UiText kPasswordMismatch{"IDS_ERROR_PW_CONFIRM", 2053,
                                          "The sections of password and confirmation are not the same.\n"
                                          "Please reconfirm!"};
// Event log.
inline constexpr UiText kRepairQuestion{"IDS_LOG_REPAIR", 2106, "Find the database is corrupt, repair it?\n%s"};
// kSpaceMb and kSpaceGb differ only in the unit; %.2f takes a floating value, and choosing between
// the two texts is up to the caller.
inline constexpr UiText kSpaceMb{"IDS_AVAILABLE_SPACE", 2084, "Available space: %.2f MB"};
inline constexpr UiText kSpaceGb{"IDS_AVAILABLE_SPACE2", 2085, "Available space: %.2f GB"};
// The 500 MB figure in these notes lives in the texts only; nothing in this header checks it.
inline constexpr UiText kNoteKeepDays{"IDS_NOTE_KEEPDAY", 2080,
                                      "Event logs will be kept for a set number of days before being "
                                      "recycled. (Unit: by day)"};
inline constexpr UiText kNoteRecycle{"IDS_NOTE_RECYCLE", 2081,
                                     "System starts to recycle when the storage space is lower than 500 MB. "
                                     "(Unit: by day)"};
inline constexpr UiText kNoteLogSpace{"IDS_NOTE_LOGSPACE", 2082,
                                      "When available space is less than 500 MB, system will stop recording "
                                      "any event."};
// The main window: details, lists, menus, buttons.
inline constexpr UiText kDetailName{"IDS_LIST_INFO_1", 2032, "Client Name:"};
// With kDetailName, these six labels are, in this order, the label column Details() builds its
// rows from.
inline constexpr UiText kDetailIp{"IDS_LIST_INFO_2", 2033, "Client IP:"};
inline constexpr UiText kDetailTel{"IDS_LIST_INFO_3", 2034, "Client Tel:"};
inline constexpr UiText kDetailFax{"IDS_LIST_INFO_4", 2035, "Client FAX:"};
inline constexpr UiText kDetailAddress{"IDS_LIST_INFO_5", 2036, "Client Address:"};
inline constexpr UiText kDetailLoginTime{"IDS_LIST_INFO_6", 2037, "Login Time:"};
// ShowDetailRow fills this with one row's label and value, separated by a blank line.
inline constexpr UiText kDetailMessage{"", 0, "%s\n\n%s"};
inline constexpr UiText kColumnClientName{"IDS_LIST_COLUMN01", 2039, "Client Name"};
inline constexpr UiText kColumnClientIp{"IDS_LIST_COLUMN02", 2040, "Client IP"};
inline constexpr UiText kAlwaysOnTop{"IDS_ALWAYS_ON_TOP", 2001, "Always On Top"};
// Several menu entries share their key and number with the tooltips below.
inline constexpr UiText kMenuLogout{"ID_MENU_LOGOUT", 32772, "Logout Administrator"};
inline constexpr UiText kMenuChangePassword{"ID_MENU_CHANGEPASSWORD", 32773, "Change Password"};
inline constexpr UiText kMenuImport{"ID_Menu_IMPORT_ACCOUNT", 32796, "Import Account..."};
inline constexpr UiText kMenuExport{"ID_MENU_EXPORT_ACCOUNT", 32776, "Export Account..."};
inline constexpr UiText kMenuExit{"ID_MENU_EXIT", 32774, "E&xit"};
inline constexpr UiText kMenuLogin{"ID_MENU_LOGIN", 32775, "Login as Administrator"};
inline constexpr UiText kMenuAddArea{"ID_ADD_GROUP", 32785, "Add A Area"};
inline constexpr UiText kMenuAddClient{"ID_ADD_CLIENT", 32786, "Add A Client"};
inline constexpr UiText kMenuRename{"ID_TREE_RENAME", 32781, "Rename"};
inline constexpr UiText kMenuEdit{"ID_EDIT_CLIENT", 32788, "View/Edit"};
inline constexpr UiText kMenuMove{"ID_TREE_MOVE", 32784, "Move to ..."};
inline constexpr UiText kMenuDelete{"ID_TREE_DELETE", 32782, "Delete"};
inline constexpr UiText kMenuLogSetup{"ID_LOG_SETTINGS", 32793, "Log Setup"};
inline constexpr UiText kMenuViewLog{"ID_LOG_VIEW", 32794, "View Log"};
inline constexpr UiText kMenuViewNotification{"ID_NOTIFY_VIEW", 32795, "View Notification"};
inline constexpr UiText kMenuAdSetup{"ID_MENU_ADSETUP", 32891, "AD Setup"};
inline constexpr UiText kMenuPasswordSetup{"ID_MENU_PASSSETUP", 32892, "Password Setup"};
// Tooltips of the image buttons (the menu keys carry longer string-table texts).
inline constexpr UiText kTipAddArea{"ID_ADD_GROUP", 32785, "Add A Area"};
inline constexpr UiText kTipAddClient{"ID_ADD_CLIENT", 32786, "Add A Client"};
inline constexpr UiText kTipDelete{"ID_TREE_DELETE", 32782, "Delete A Area/Client"};
inline constexpr UiText kTipEdit{"ID_EDIT_CLIENT", 32788, "View/Edit A Client"};
inline constexpr UiText kTipFind{"ID_TREE_FIND", 32783, "Find A Client"};
inline constexpr UiText kTipStart{"IDS_BTN_START", 2011, "Start Service"};
inline constexpr UiText kTipStop{"IDS_BTN_STOP", 2012, "Stop Service"};
inline constexpr UiText kTipExit{"IDS_BTN_EXIT", 2013, "Exit"};
// The log browser and the account library's directory settings.
inline constexpr UiText kLogBrowserMissing{"IDS_ERROR_LOG_BROWSER", 0,
                                           "The log browser (ledgerview) was not found beside this program."};
// %s takes the failure message of the program starter, as ViewLog passes it.
inline constexpr UiText kLogBrowserFailed{"IDS_ERROR_LOG_BROWSER_START", 0,
                                          "The log browser could not be started.\n%s"};
// DirectorySettings shows this when the account library opens no directory settings.
inline constexpr UiText kAdSetupUnavailable{"IDS_MSG_AD_UNAVAILABLE", 0,
                                            "The directory settings are not available in this version of the "
                                            "account library."};
}  // namespace texts

// The range message "Please enter an integer between %d and %d." with its two
// bounds.
std::string RangeText(const TextLookup& lookup, int low, int high);

}  // namespace kex::gatekeep::console
