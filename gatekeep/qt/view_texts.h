// The labels, captions and button texts of the console's dialog views, each
// with its language key, string-table number (0 when it has none) and
// built-in English text. Messages, prompts and computed texts come from
// the dialog models and console_texts.h; only what a model never says is
// here. A text whose key is empty is never translated.
//
// Thread-safety: immutable tables.
#pragma once

#include "common/language/ui_text.h"

namespace kex::gatekeep::qt::texts {

using language::UiText;

// Shared button texts; their keys are plain words rather than control ids, and they have no
// string-table number.
inline constexpr UiText kOk{"OK", 0, "OK"};
inline constexpr UiText kCancel{"CANCEL", 0, "Cancel"};

// Administrator login and password change.
inline constexpr UiText kLoginGroup{"ID_MENU_LOGIN", 32775, "Login as Administrator"};
// A plain-word key used for the administrator's single password field.
inline constexpr UiText kPassword{"PASSWORD", 0, "Password:"};
inline constexpr UiText kOldPassword{"IDC_OLD_PSW", 0, "Old Password:"};
inline constexpr UiText kNewPassword{"IDC_NEW_PSW", 0, "New Password:"};
// Together with kOldPassword and kNewPassword, these are the three fields of the password change.
inline constexpr UiText kConfirmation{"IDC_CONFIRM", 0, "Confirmation:"};

// Client information, move and find.
inline constexpr UiText kClientCaption{"IDD_CLIENT_DATA", 0, "Client Information"};
inline constexpr UiText kName{"IDC_NAME", 0, "Name:"};
inline constexpr UiText kTel{"IDC_TEL", 0, "TEL:"};
inline constexpr UiText kFax{"IDC_FAX", 0, "FAX:"};
// Unlike its neighbours this label has no colon in its English text.
inline constexpr UiText kAddress{"IDC_ADDR", 0, "Address"};
// These two name the radio choice between automatic and manual connection information; their keys
// are plain words, as are those of the address and port labels that follow.
inline constexpr UiText kAutomatic{"Auto", 0, "Automatic get connection info"};
inline constexpr UiText kManual{"Manual", 0, "Manual Setting"};
inline constexpr UiText kIp{"IP", 0, "IP:"};
inline constexpr UiText kCommandPort{"CommandPort", 0, "Command Port:"};
inline constexpr UiText kDataPort{"DataPort", 0, "Data Port:"};
inline constexpr UiText kLogPort{"LogPort", 0, "Log Port:"};
inline constexpr UiText kMobilePort{"MobilePort", 0, "Mobile Stream Port:"};
// The second text with a string-table number; its key names the tree menu command.
inline constexpr UiText kMoveCaption{"ID_TREE_MOVE", 32784, "Move to ..."};
// Same English text as kName but its own key, so a language can word the area label differently.
inline constexpr UiText kAreaLabel{"IDC_AREA", 0, "Name:"};
inline constexpr UiText kFindCaption{"IDD_CLIENT_SEARCH", 0, "Find"};
// The button of the Find dialog.
inline constexpr UiText kGo{"IDC_GO", 0, "Go"};

// Server Setup and the failover dialogs.
inline constexpr UiText kServerPort{"IDC_SERVER_PORT", 0, "Server Port:"};
inline constexpr UiText kAuthorizedId{"IDC_AUTH_ID", 0, "Authorized ID:"};
inline constexpr UiText kAuthorizedPassword{"IDC_AUTH_PASSWORD", 0, "Authorized Password:"};
inline constexpr UiText kAutoStartup{"IDC_CHECK_AUTORUN", 0, "Autorun server service upon startup"};
inline constexpr UiText kShowNotify{"IDC_CHECK_NOTIFY", 0, "Notify when DVR is disconnected from server"};
inline constexpr UiText kSecureMode{"IDC_CHECK_RSA", 0, "Enhance network security"};
inline constexpr UiText kIpWhiteList{"IDC_CHECK_IPLIST", 0, "Enable IP White List"};
inline constexpr UiText kDosCheck{"IDC_CHECK_DOS", 0, "Enable DoS Check"};
// Same English text as kFailoverListCaption but a separate key, one for the check box and one for
// the list caption.
inline constexpr UiText kFailover{"IDC_CHECK_FAILOVER", 0, "Automatic Failover Support"};
inline constexpr UiText kFailoverSetting{"IDC_BT_FAILOVER", 0, "Setting..."};
inline constexpr UiText kFailoverListCaption{"IDD_FAILOVER_LIST", 0, "Automatic Failover Support"};
// An empty key: the column header stays "No." in every language.
inline constexpr UiText kColumnNumber{"", 0, "No."};
inline constexpr UiText kColumnServerIp{"IDS_FAILOVER_COL_IP", 0, "Server IP"};
inline constexpr UiText kColumnServerPort{"IDS_FAILOVER_COL_PORT", 0, "Server Port"};
inline constexpr UiText kColumnAuthId{"IDS_FAILOVER_COL_ID", 0, "Auth. ID"};
inline constexpr UiText kColumnAuthPassword{"IDS_FAILOVER_COL_PW", 0, "Auth. Password"};
// The label of the Router button of Server Setup.
inline constexpr UiText kRouter{"IDC_BT_ROUTER", 0, "Router..."};
inline constexpr UiText kWhiteListSetting{"IDC_BT_IPLIST", 0, "IP List..."};
inline constexpr UiText kWhiteListCaption{"IDD_IPLIST", 0, "IP White List"};
inline constexpr UiText kWhiteListEntryCaption{"IDD_IPLIST_ENTRY", 0, "IP White List Entry"};
inline constexpr UiText kColumnFirstIp{"IDS_IPLIST_COL_FIRST", 0, "First IP"};
inline constexpr UiText kColumnLastIp{"IDS_IPLIST_COL_LAST", 0, "Last IP"};
inline constexpr UiText kFirstIp{"IDC_IPLIST_FIRST", 0, "First IP:"};
// The English text tells the person that leaving the last address empty stands for a single
// address.
inline constexpr UiText kLastIp{"IDC_IPLIST_LAST", 0, "Last IP (empty for one address):"};
inline constexpr UiText kAdd{"IDC_BT_ADD", 0, "Add"};
inline constexpr UiText kDelete{"IDC_BT_DELETE", 0, "Delete"};
inline constexpr UiText kModify{"IDC_BT_MODIFY", 0, "Modify"};
// Two adjacent string literals joined into one note.
inline constexpr UiText kFailoverNote{"IDS_FAILOVER_NOTE", 0,
                                      "For redundancy purpose, please add one or more Authentication Servers "
                                      "in case this server is not available or is offline."};
inline constexpr UiText kFailoverEntryCaption{"IDD_FAILOVER_SETUP", 0, "Automatic Failover Setup"};
inline constexpr UiText kServerIp{"IDC_SERVER_IP", 0, "Server IP:"};
// The label of the Default button of the failover entry.
inline constexpr UiText kDefaultPort{"IDC_BT_DEFAULT", 0, "Default"};
inline constexpr UiText kEntryId{"IDC_FAILOVER_ID", 0, "Authorized ID"};
inline constexpr UiText kEntryPassword{"IDC_FAILOVER_PW", 0, "Authorized Password"};
// An empty key, so the show-password button keeps its "?" in every language.
inline constexpr UiText kShowPassword{"", 0, "?"};

// Log Setup and the repair window.
inline constexpr UiText kLogSetupCaption{"IDD_LOG_SETUP", 0, "Log Setup"};
inline constexpr UiText kKeepDays{"IDC_CHECK_KEEPDAY", 0, "Keep Days:"};
// The key is used exactly as the language files are expected to spell it.
inline constexpr UiText kRecycle{"IDC_CHECK_RECYELE_LOG", 0, "Recycle Log"};
inline constexpr UiText kLogPath{"IDC_LOG_PATH", 0, "Log Path:"};
// An empty key: the browse button reads "..." in any language.
inline constexpr UiText kBrowse{"", 0, "..."};
inline constexpr UiText kRepairCaption{"IDD_REPAIRMDB", 0, "Repair Log"};
// An empty key, so this body text of the repair window is never translated.
inline constexpr UiText kRepairText{"", 0, "Repair log ..."};
// The label of the Abort button of the repair window.
inline constexpr UiText kAbort{"IDC_ABORT", 0, "Abort"};
// The repair window's caption with the share done: "<caption> ( <n>% )".
inline constexpr UiText kProgressCaption{"", 0, "%s ( %d%% )"};

}  // namespace kex::gatekeep::qt::texts
