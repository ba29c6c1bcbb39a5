// Every text of the directory settings dialog: its labels, choices, notes
// and messages, by language key with the English wording when the language
// table has none. Keys are "IDS_AD_*" (the level names share the account
// setup window's keys).
//
// Thread-safety: pure.
#pragma once

#include <string>

#include "keyledger/dialogs/dialog_text.h"

namespace kex::keyledger::dialogs {

enum class DirectoryText {
  kTitle,
  // The server.
  kServerSection,
  kServer,
  kPort,
  kSecurity,
  kTlsStartTls,
  kTlsLdaps,
  kTlsPlain,
  kCaFile,
  kCaPlaceholder,
  kBrowse,
  kCaChooserTitle,
  kCaChooserFilter,
  kPlainWarning,
  // Signing in.
  kBindSection,
  kBindUser,
  kBindCurrent,
  kKerberosNote,
  kUser,
  kPassword,
  kPasswordKept,
  // Where to look.
  kContainersSection,
  kUsersBase,
  kGroupsBase,
  kBasePlaceholder,
  // Synchronisation.
  kSyncSection,
  kAutomatic,
  kMinutesSuffix,
  kDirectoryMode,
  kSyncNow,
  kSyncRunning,
  // The group map.
  kGroupsSection,
  kListGroups,
  kListing,
  kColumnName,
  kColumnDn,
  kColumnLevel,
  kLevelNone,
  kLevelUser,
  kLevelPowerUser,
  kLevelSupervisor,
  kNotListedYet,
  kNotFoundOnServer,
  // Messages.
  kNoServer,
  kBadPort,
  kNoUser,
  kNoPassword,
  kBadInterval,
  kSaveFailed,
  kModeAtRestart,
  kSaveAndSync,
  kSynchronised,
  kSyncFailed,
  kSyncFailedNoReason,
  kListFailed,
  kCount  // not a text
};

// `id`'s text in the language of `text`, its English wording otherwise.
std::string DirectoryTextOf(const TextLookup& text, DirectoryText id);

}  // namespace kex::keyledger::dialogs
