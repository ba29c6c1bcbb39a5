// Texts of the log browser: every language key the program uses, with its
// string-table number and built-in English text (used when "Ledgerview.xml"
// is missing or has no text for the key). The program's language file is
// generated from this table (ledgerview_texts_xml), so both stay in step.
//
// Placeholders ("%s", "%d", "%u", "%f") are filled with language::FillText,
// never by printf, because the language file may change the texts.
#pragma once

#include <span>
#include <string_view>

#include "common/language/ui_text.h"

namespace kex::ledgerview {

using language::TextLookup;
using language::UiText;

// Caption of every message box of the program.
inline constexpr std::string_view kMessageTitle = "Authentication Log Browser";
// Caption of the progress window and the format of its percentage.
inline constexpr std::string_view kProgressCaption = "Progress";
// These plain string views carry no key, unlike the UiText entries, so they are not looked up in
// the language file; this one takes the step text and then the percentage, the doubled percent
// sign being printf notation for one literal sign.
inline constexpr std::string_view kProgressFormat = "%s ( %d%% )";
// The progress window's cancel caption, padded with a space on each side.
inline constexpr std::string_view kProgressCancel = " Cancel ";

namespace texts {
// Frame.
inline constexpr UiText kAppTitle{"IDS_APP_TITLE", 128, "Authentication Log Browser"};
// The & marks the mnemonic letter of a menu caption.
inline constexpr UiText kMenuFile{"IDS_MENU_FILE", 61001, "&File"};
inline constexpr UiText kMenuTools{"IDS_MENU_TOOLS", 61002, "&Tools"};
inline constexpr UiText kMenuView{"IDS_MENU_VIEW", 61003, "&View"};
inline constexpr UiText kMenuHelp{"IDS_MENU_HELP", 61004, "&Help"};
// Two %s: PeriodTitle fills them with the formatted start and end day.
inline constexpr UiText kEventTitle{"IDS_EVENT_TITLE", 61005, "Events from %s to %s"};
// %d takes the listed row count.
inline constexpr UiText kListCount{"IDS_LIST_COUNT", 59142, "Total event list: %d"};
inline constexpr UiText kNoEventInDb{"IDS_NOEVENT_IN_DB", 61006, "There is no event in the selected database."};
// It has no placeholder; the day range is part of the text itself.
inline constexpr UiText kOverOpenRange{"IDS_OVER_OPEN_RANGE", 61007, "Note: Select only between 1~62 days."};
// Three %s in order: the ID, the formatted time and the message, with a blank line before the
// message.
inline constexpr UiText kSysReportMsg{"IDS_SYS_REPORT_MSG", 61008, "ID: %s\nTime: %s\n\n%s"};
// RefreshFilter shows this while it reloads the period.
inline constexpr UiText kOpenEx{"IDS_OPEN_EX", 61009, "Opening the event databases, please wait..."};
// A file dialog filter: description and pattern pairs split by |, ending with ||.
inline constexpr UiText kAuthLogType{"IDS_AUTH_LOG_TYPE", 61010,
                                     "Event Log Files (*.mdb)|*.mdb|All Files (*.*)|*.*||"};
inline constexpr UiText kAlogVersion{"IDS_ALOG_VERSION", 61011, "Authentication Log Browser Version 1.0"};
// Generic button captions.
inline constexpr UiText kOk{"IDS_OK", 61012, "OK"};
inline constexpr UiText kCancel{"IDS_CANCEL", 61013, "Cancel"};
// Event list columns and event types.
inline constexpr UiText kColumnId{"IDS_ID", 61020, "ID"};
inline constexpr UiText kColumnType{"IDS_TYPE", 61021, "Type"};
inline constexpr UiText kColumnMessage{"IDS_MESSAGE", 61022, "Message"};
inline constexpr UiText kColumnMessageTime{"IDS_MESSAGETIME", 61023, "Message Time"};
// TypeText maps event types 0 to 3 onto these four, in order.
inline constexpr UiText kTypeSystem{"IDS_SYSTEM", 61024, "System"};
inline constexpr UiText kTypeLogInOut{"IDS_LOG_IN_OUT", 61025, "Log In/Out"};
inline constexpr UiText kTypeConnection{"IDS_CONNECTION", 61026, "Connection"};
inline constexpr UiText kTypeAccount{"IDS_ACCOUNT", 61027, "Account"};
// Menu items (resource texts), status prompts and toolbar tips.
inline constexpr UiText kMenuOpen{"IDS_MENU_OPEN", 32773, "&Open...\tCtrl+O"};
inline constexpr UiText kMenuOpenFile{"IDS_MENU_OPEN_FILE", 57601, "Open &Single File...\tCtrl+S"};
inline constexpr UiText kTipReload{"IDS_TIP_RELOAD", 32771, "Reload"};
inline constexpr UiText kMenuPrint{"IDS_MENU_PRINT", 57607, "&Print...\tCtrl+P"};
inline constexpr UiText kMenuPrintPreview{"IDS_MENU_PRINT_PREVIEW", 57609, "Print Pre&view"};
inline constexpr UiText kMenuPrintSetup{"IDS_MENU_PRINT_SETUP", 57606, "P&rint Setup..."};
inline constexpr UiText kMenuExit{"IDS_MENU_EXIT", 57665, "E&xit"};
inline constexpr UiText kMenuFilter{"IDS_MENU_FILTER", 32774, "&Filter... \tCtrl+F"};
inline constexpr UiText kMenuRefilter{"IDS_MENU_REFILTER", 32778, "Refresh Filter"};
inline constexpr UiText kMenuBackup{"IDS_MENU_BACKUP", 32775, "&Backup..."};
// Toggles of the View menu.
inline constexpr UiText kMenuToolbar{"IDS_MENU_TOOLBAR", 59392, "&Toolbar"};
inline constexpr UiText kMenuStatusBar{"IDS_MENU_STATUSBAR", 59393, "&Status Bar"};
inline constexpr UiText kMenuAbout{"IDS_MENU_ABOUT", 57664, "&About..."};
// Status bar prompts, one for each menu item above.
inline constexpr UiText kPromptOpenDb{"IDS_FILE_OPEN_DB", 61030, "Open the event databases of a period"};
inline constexpr UiText kPromptOpenFile{"IDS_OPEN_EXIST_FILE", 61031, "Open one event database file"};
inline constexpr UiText kPromptReload{"IDS_FILE_RELOAD", 61032, "Read the listed databases again"};
inline constexpr UiText kPromptPrint{"IDS_FILE_PRINT", 61033, "Print the event list"};
inline constexpr UiText kPromptPrintPreview{"IDS_FILE_PRINT_PREVIEW", 61034, "Show the printed pages"};
inline constexpr UiText kPromptPrintSetup{"IDS_FILE_PRINT_SETUP", 61035, "Choose the printer and its options"};
inline constexpr UiText kPromptExit{"IDS_APP_EXIT", 61036, "Quit the program"};
inline constexpr UiText kPromptFilter{"IDS_TOOLS_FILTER", 61037, "Show only the events that match a filter"};
inline constexpr UiText kPromptRefilter{"IDS_TOOLS_REFILTER", 61038, "Reload and apply the filter again"};
inline constexpr UiText kPromptBackup{"IDS_BACKUP_EVENT_LIST", 61039, "Back up the listed events"};
inline constexpr UiText kPromptToolbar{"IDS_VIEW_TOOLBAR", 61040, "Show or hide the toolbar"};
inline constexpr UiText kPromptStatusBar{"IDS_VIEW_STATUS_BAR", 61041, "Show or hide the status bar"};
inline constexpr UiText kPromptAbout{"IDS_APP_ABOUT", 61042, "Show the program's version"};
// Toolbar tips: the short names of the buttons.
inline constexpr UiText kTipOpenDb{"IDS_TIP_OPEN_DB", 61043, "Open"};
inline constexpr UiText kTipPrint{"IDS_TIP_PRINT", 61044, "Print"};
inline constexpr UiText kTipExit{"IDS_TIP_EXIT", 61045, "Exit"};
inline constexpr UiText kTipFilter{"IDS_TIP_FILTER", 61046, "Filter"};
inline constexpr UiText kTipBackup{"IDS_TIP_BACKUP", 61047, "Backup"};
inline constexpr UiText kTipAbout{"IDS_TIP_ABOUT", 61048, "About"};
// Period dialog.
inline constexpr UiText kOpenDbTitle{"IDS_OPEN_DB_TITLE", 137, "Open Event Log"};
inline constexpr UiText kSelectTimePeriod{"IDS_SELECT_TIME_PERIOD", 1061, "Select time period"};
inline constexpr UiText kDatabaseType{"IDS_DATABASE_TYPE", 1063, "Database type"};
inline constexpr UiText kSystemLog{"IDS_SYSTEM_LOG", 1004, "System Log"};
inline constexpr UiText kBackupLog{"IDS_BACKUP_LOG", 1005, "Backup Log"};
inline constexpr UiText kPathSet{"IDS_PATH_SET", 1064, "Path:"};
// Filter dialog.
inline constexpr UiText kFilterSysLog{"IDS_FILTER_SYS_LOG", 140, "Filter System Event Log"};
inline constexpr UiText kDate{"IDS_DATE", 1045, "Date"};
inline constexpr UiText kTime{"IDS_TIME", 1046, "Time"};
inline constexpr UiText kBoth{"IDS_BOTH", 1047, "Both"};
inline constexpr UiText kNewCommand{"IDS_NEW_COMMAND", 1054, "Add New Command"};
inline constexpr UiText kRemoveCommand{"IDS_REMOVE_COMMAND", 1053, "Remove Selected Command"};
// %s is the field's name, shown between the escaped double quotes.
inline constexpr UiText kEmptyField{"IDS_EMPTY_FIELD", 61050, "The field \"%s\" can't be empty!"};
// RefreshFilter shows this while it applies the filter again.
inline constexpr UiText kFilterEx{"IDS_FILTER_EX", 61051, "Filtering the events, please wait..."};
inline constexpr UiText kNoMatchEvent{"IDS_NOMATCH_EVENT", 61052, "No event matches the filter."};
// Backup dialog and command.
inline constexpr UiText kSetting{"IDS_SETTING", 1058, "Setting"};
inline constexpr UiText kBackupPath{"IDS_BACKUP_PATH", 1059, "Backup path:"};
inline constexpr UiText kCheckStorage{"IDS_CHECK_STORAGE", 1067, "Check the available space before backing up"};
// The long texts are split over adjacent string literals, which the compiler joins into one.
inline constexpr UiText kNoteTime{"IDS_NOTE_TIME", 1066,
                                  "Note: backing up many days may take a while. With a filter in force, each "
                                  "copy keeps only the matching events."};
// %.2f shows the space with two decimals.
inline constexpr UiText kAvailableSpace{"IDS_AVAILABLE_SPACE", 1055, "Space: %.2f MB"};
// %d is the longest path allowed, in characters.
inline constexpr UiText kBackupPathTooLong{"IDS_BACKUP_PATH_TOO_LONG", 61067,
                                           "The backup path is too long (at most %d characters)."};
inline constexpr UiText kSelectPath{"IDC_SELECT_PATH", 61060, "Select the backup folder"};
inline constexpr UiText kCheckSpaceEx{"IDS_CHECK_SPACE_EX", 61061, "Checking the available space..."};
inline constexpr UiText kNotEnoughSpace{"IDS_NOT_ENOUGH_SPACE", 61062,
                                        "There is not enough space in the backup folder!"};
inline constexpr UiText kBackupEx{"IDS_BACKUP_EX", 61063, "Backing up the events..."};
inline constexpr UiText kProgressBackup{"IDS_PROGRESS_BACKUP", 61064, "Backing up %s ..."};
// Three %d in order: files processed, backed up and failed.
inline constexpr UiText kBackupResultOk{"IDS_BACKUP_RESULT_OK", 61065,
                                        "Backup finished.\nFiles processed: %d\nBacked up: %d\nFailed: %d"};
// The same three counts as the success text, in the same order.
inline constexpr UiText kBackupResultError{"IDS_BACKUP_RESULT_ERROR", 61066,
                                           "Backup finished with errors.\nFiles processed: %d\nBacked up: "
                                           "%d\nFailed: %d"};
// Printing and the print preview.
inline constexpr UiText kPage{"IDS_PAGE", 61070, "Page"};
// %u takes the page number.
inline constexpr UiText kPreviewPage{"IDS_PRIVIEW_PAGE", 61071, "Page %u"};
// Captions of the print preview's buttons; the & letter is each one's mnemonic.
inline constexpr UiText kPreviewPrint{"IDS_PRIVIEW_PRINT", 61072, "&Print..."};
inline constexpr UiText kPreviewNextPage{"IDS_PRIVIEW_NEXT_PAGE", 61073, "&Next Page"};
inline constexpr UiText kPreviewPrevPage{"IDS_PRIVIEW_PREV_PAGE", 61074, "Pre&v Page"};
inline constexpr UiText kPreviewOnePage{"IDS_PRIVIEW_ONE_PAGE", 61075, "&One Page"};
inline constexpr UiText kPreviewTwoPage{"IDS_PRIVIEW_TWO_PAGE", 61076, "&Two Page"};
inline constexpr UiText kPreviewZoomIn{"IDS_PRIVIEW_ZOOM_IN", 61077, "Zoom &In"};
inline constexpr UiText kPreviewZoomOut{"IDS_PRIVIEW_ZOOM_OUT", 61078, "Zoom &Out"};
inline constexpr UiText kPreviewClose{"IDS_PRIVIEW_CLOSE", 61079, "&Close"};
}  // namespace texts

// Every text above, for the language file generator and its test.
std::span<const UiText> AllTexts();

}  // namespace kex::ledgerview
