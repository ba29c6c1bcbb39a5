/*
 * Maps each DirectoryText value to a language key and an English fallback through a constant table
 * indexed by the enum's integer value. A text is resolved by handing that row's key and fallback
 * to TextOr with the caller's lookup. A compile-time check ties the table to the enum, so indexing
 * by the enum value always lands on the matching row and no search is needed.
 */
#include "keyledger/dialogs/directory_settings_text.h"

#include <iterator>
#include <string_view>

namespace kex::keyledger::dialogs {
namespace {

// One row of the table: the enum value it serves, the key asked of the language table, and the
// wording used when the key has no text. The id is read only by InOrder, to prove the row sits at
// the index of its own enum value.
struct Entry {
  DirectoryText id;
  std::string_view key;
  std::string_view english;
};

// In the order of DirectoryText (checked below).
constexpr Entry kTexts[] = {
    {DirectoryText::kTitle, "IDS_AD_TITLE", "Directory Settings"},
    {DirectoryText::kServerSection, "IDS_AD_SERVER_SECTION", "Directory server"},
    {DirectoryText::kServer, "IDS_AD_SERVER", "Server:"},
    {DirectoryText::kPort, "IDS_AD_PORT", "Port:"},
    {DirectoryText::kSecurity, "IDS_AD_SECURITY", "Connection:"},
    {DirectoryText::kTlsStartTls, "IDS_AD_TLS_STARTTLS", "StartTLS"},
    {DirectoryText::kTlsLdaps, "IDS_AD_TLS_LDAPS", "LDAPS (TLS from the start)"},
    {DirectoryText::kTlsPlain, "IDS_AD_TLS_PLAIN", "Plain LDAP (not encrypted)"},
    {DirectoryText::kCaFile, "IDS_AD_CA_FILE", "CA certificates:"},
    {DirectoryText::kCaPlaceholder, "IDS_AD_CA_PLACEHOLDER", "(the system's)"},
    {DirectoryText::kBrowse, "IDS_AD_BROWSE", "Browse..."},
    {DirectoryText::kCaChooserTitle, "IDS_AD_CA_CHOOSER", "CA certificates to trust"},
    {DirectoryText::kCaChooserFilter, "IDS_AD_CA_FILTER", "Certificates (*.pem *.crt *.cer);;All files (*)"},
    {DirectoryText::kPlainWarning, "IDS_AD_PLAIN_WARNING",
     "The password crosses the network unencrypted. Use this only on a trusted network."},
    {DirectoryText::kBindSection, "IDS_AD_BIND_SECTION", "Sign in to the directory"},
    {DirectoryText::kBindUser, "IDS_AD_BIND_USER", "With a user and password"},
    {DirectoryText::kBindCurrent, "IDS_AD_BIND_CURRENT", "With the current credentials"},
    {DirectoryText::kKerberosNote, "IDS_AD_KERBEROS_NOTE",
     "The current credentials need Kerberos on this machine: a ticket for the user the programs run as."},
    {DirectoryText::kUser, "IDS_AD_USER", "User:"},
    {DirectoryText::kPassword, "IDS_AD_PASSWORD", "Password:"},
    {DirectoryText::kPasswordKept, "IDS_AD_PASSWORD_KEPT", "(unchanged)"},
    {DirectoryText::kContainersSection, "IDS_AD_CONTAINERS_SECTION", "Where to look"},
    {DirectoryText::kUsersBase, "IDS_AD_USERS_BASE", "Users container:"},
    {DirectoryText::kGroupsBase, "IDS_AD_GROUPS_BASE", "Groups container:"},
    {DirectoryText::kBasePlaceholder, "IDS_AD_BASE_PLACEHOLDER", "(the directory's default)"},
    {DirectoryText::kSyncSection, "IDS_AD_SYNC_SECTION", "Synchronisation"},
    {DirectoryText::kAutomatic, "IDS_AD_AUTOMATIC", "Synchronise automatically every"},
    {DirectoryText::kMinutesSuffix, "IDS_AD_MINUTES", " minutes"},
    {DirectoryText::kDirectoryMode, "IDS_AD_MODE", "The accounts come from the directory (directory mode)"},
    {DirectoryText::kSyncNow, "IDS_AD_SYNC_NOW", "Synchronise now"},
    {DirectoryText::kSyncRunning, "IDS_AD_SYNC_RUNNING", "Synchronising..."},
    {DirectoryText::kGroupsSection, "IDS_AD_GROUPS_SECTION", "Levels of the directory's groups"},
    {DirectoryText::kListGroups, "IDS_AD_LIST_GROUPS", "List groups"},
    {DirectoryText::kListing, "IDS_AD_LISTING", "Reading the groups..."},
    {DirectoryText::kColumnName, "IDS_AD_COLUMN_NAME", "Group"},
    {DirectoryText::kColumnDn, "IDS_AD_COLUMN_DN", "Distinguished name"},
    {DirectoryText::kColumnLevel, "IDS_AD_COLUMN_LEVEL", "Level"},
    {DirectoryText::kLevelNone, "IDS_AD_LEVEL_NONE", "None"},
    {DirectoryText::kLevelUser, "IDS_PWSET_G_USER", "User"},
    {DirectoryText::kLevelPowerUser, "IDS_PWSET_G_PWUSER", "Power User"},
    {DirectoryText::kLevelSupervisor, "IDS_PWSET_G_SUPERVISOR", "Supervisor"},
    {DirectoryText::kNotListedYet, "IDS_AD_NOT_LISTED", "(List groups to read its name)"},
    {DirectoryText::kNotFoundOnServer, "IDS_AD_NOT_FOUND", "(not found on the server)"},
    {DirectoryText::kNoServer, "IDS_AD_NO_SERVER", "Enter the name or address of the directory server."},
    {DirectoryText::kBadPort, "IDS_AD_BAD_PORT", "The port must be a number from 1 to 65535."},
    {DirectoryText::kNoUser, "IDS_AD_NO_USER", "Enter the user who signs in to the directory."},
    {DirectoryText::kNoPassword, "IDS_AD_NO_PASSWORD", "Enter the password of the user who signs in."},
    {DirectoryText::kBadInterval, "IDS_AD_BAD_INTERVAL", "The interval must be a number of minutes from 1 to 255."},
    {DirectoryText::kSaveFailed, "IDS_AD_SAVE_FAILED", "The settings could not be saved."},
    {DirectoryText::kModeAtRestart, "IDS_AD_MODE_RESTART",
     "The change of directory mode takes effect when the programs restart."},
    {DirectoryText::kSaveAndSync, "IDS_AD_SAVE_AND_SYNC", "Save the settings and synchronise now?"},
    {DirectoryText::kSynchronised, "IDS_AD_SYNCHRONISED", "Synchronised: %s added, %s updated, %s removed, %s skipped."},
    {DirectoryText::kSyncFailed, "IDS_AD_SYNC_FAILED", "Synchronisation failed: %s"},
    {DirectoryText::kSyncFailedNoReason, "IDS_AD_SYNC_FAILED_PLAIN", "Synchronisation failed."},
    {DirectoryText::kListFailed, "IDS_AD_LIST_FAILED", "The groups could not be read: %s"},
};

// Runs at compile time and returns false when the table's length differs from kCount or any row's
// id differs from its index. For example, swapping the kServer and kPort rows puts id 3 at row 2
// and fails the build.
constexpr bool InOrder() {
  // The length is checked first so that a row missing from the end, which the per-row loop alone
  // would not notice, also fails.
  if (std::size(kTexts) != static_cast<std::size_t>(DirectoryText::kCount)) return false;
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    if (static_cast<std::size_t>(kTexts[i].id) != i) return false;
  }
  return true;
}
// A mismatch becomes a build error rather than a wrong label at run time, which is what lets
// DirectoryTextOf index kTexts directly by the enum value.
static_assert(InOrder(), "kTexts must list every DirectoryText once, in order");

}  // namespace

// Converts id to an index and returns the row's language text through TextOr, falling back to the
// row's English wording.
std::string DirectoryTextOf(const TextLookup& text, DirectoryText id) {
  const std::size_t i = static_cast<std::size_t>(id);
  // Covers kCount, whose value equals the table size, and any value cast from an integer outside
  // the enum. Both give an empty string rather than reading past the table.
  if (i >= std::size(kTexts)) return {};
  return TextOr(text, kTexts[i].key, kTexts[i].english);
}

}  // namespace kex::keyledger::dialogs
