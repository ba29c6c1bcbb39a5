// What one directory pass read, in the store's terms, and what applying it
// did. The directory module fills a DirectoryReading without holding any of
// the store's locks; CMyButler::ApplyDirectoryPass writes it in one hold of
// the store mutex and one save.
//
// A directory account is an account whose hint holds the objectGUID text of
// the directory user it came from ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// see IsGuidText). Every other account (record 0 "Guest" and the accounts
// made on this machine, with an empty or other hint) is local: no pass
// changes or removes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kex::keyledger {

// One directory user as the store takes it.
struct DirectoryAccount {
  std::string guid_text;  // the objectGUID as brace text; compared without regard to case
  std::string id;         // sAMAccountName; cut to 32 bytes when applied
  bool disabled = false;
  // 3, 7 or 15 (the highest of the user's mapped groups); 0: in no mapped
  // group, the account goes.
  uint16_t level = 0;
};

struct DirectoryReading {
  // A full pass lists every mapped user: a directory account whose GUID is
  // not listed goes. An incremental pass lists only the users it touched
  // and leaves the others alone.
  bool full = false;
  std::vector<DirectoryAccount> accounts;
  // Users deleted in the directory (incremental passes). A GUID that is
  // also among `accounts` was read alive and is not removed.
  std::vector<std::string> deleted_guids;
};

struct DirectoryApplyStats {
  int added = 0;       // new accounts
  int updated = 0;     // kept accounts whose ID or disabled flag changed
  int renamed = 0;     // of those, the ones whose ID changed
  int relevelled = 0;  // accounts removed and added anew at another level
  int removed = 0;     // accounts removed (relevelled ones not counted)
  // Users left alone: their ID is "Guest", a local account's, or one that
  // another directory user keeps; or the reading named them unusably
  // (no ID, a GUID that is not GUID text, a level other than 0, 3, 7, 15).
  // An account such a user had stays as it was.
  std::vector<std::string> skipped_ids;
  // How long the store mutex was held by the apply.
  std::chrono::microseconds locked{};
};

// True for "{8-4-4-4-12 hex digits}" (either case), the form of a directory
// account's hint.
bool IsGuidText(std::string_view text);

}  // namespace kex::keyledger
