// The DVR list changes the server drives: removing and renaming a DVR, and
// the start-up resynchronisation (announce each DVR, then synchronise).
//
// Thread-safety: none; the caller guards the block and the lists (CMyButler
// holds the store mutex around every use).
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger {

// The DVRs announced since the last synchronisation.
struct DvrAnnouncements {
  std::set<std::size_t> present;   // list positions of known names
  std::vector<std::string> added;  // names the list did not know, in order
};

// Removes the DVR in use named `name`: the entry becomes unused and loses its
// host information and its index slot; its number leaves every group, and a
// group left without members becomes unused and loses its name. Accounts
// restricted to that DVR, or to a group this removal emptied, become
// unrestricted (mode 0, number 0). False (nothing changed) for an unknown
// name.
bool RemoveDvr(StoreBlock& block, StoreLists& lists, std::string_view name);

enum class RenameDvrResult { kRenamed, kUnknown, kBadName };

// Renames the DVR in use named `old_name`; it keeps its number and host
// information and is re-sorted under the new name. The new name is not
// checked against the other names (kBadName only for an empty name, one
// longer than kMaxDvrNameLength or one holding a NUL).
RenameDvrResult RenameDvr(StoreLists& lists, std::string_view old_name, std::string_view new_name);

// Remembers `name` for the next synchronisation: as present when a DVR in
// use has that name, else as new (once per name, without regard to case).
// Names AddDvr would refuse are not remembered.
void AnnounceDvr(const StoreLists& lists, DvrAnnouncements& announced, std::string_view name);

// Every entry becomes unused except those announced as present; the names
// announced as new are added (AddDvr); the announcements are forgotten. Then
// every group loses the members that name no entry in use, and a group left
// without members becomes unused. Accounts are not changed.
void SynchroniseDvrs(StoreLists& lists, DvrAnnouncements& announced);

}  // namespace kex::keyledger
