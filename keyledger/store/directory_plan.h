// Planning a directory pass: which accounts a DirectoryReading adds, changes
// and removes, as one AccountChangeSet for ApplyChangeSet.
//
// The rules, per directory user (GUIDs compared without regard to case, IDs
// under the store's case rule):
//   - the account is the record whose hint is the user's GUID text (the
//     lowest index when several are; the others go whenever the pass names
//     their GUID or is full). Record 0 is never one, whatever its hint.
//   - level 0: the account goes;
//   - no account: a new one with the ID (cut to 32 bytes on a UTF-8
//     boundary), an empty password, the GUID as hint, the disabled flag, the
//     level and the level's default sets from the block's templates (all
//     pages), both dates `now`, last use "never";
//   - an account of the same level: only its ID and disabled flag change (a
//     rename keeps the pages, profiles, restriction and e-mail entry);
//   - an account of another level: it goes and a new one is added.
// A full pass removes every directory account whose GUID it does not list;
// an incremental one removes those of `deleted_guids`. Local accounts (see
// directory_changes.h) are never changed or removed.
//
// IDs are settled before the set is built, so that ApplyChangeSet accepts
// it (it may still answer kFull): a user whose ID is "Guest", a local
// account's, or the ID of an account that stays as it is, is skipped; of
// several users with one ID, the one whose account has that ID already keeps
// it, else the lowest GUID wins and the others are skipped. A skipped user's
// account stays as it was, and so keeps its ID from the others in turn. IDs
// may move round in a circle (A to B, B to A).
//
// Thread-safety: a pure function. REQUIRES: nobody changes `block` while it
// runs (the caller holds the store mutex).
#pragma once

#include "keyledger/store/account_changes.h"
#include "keyledger/store/directory_changes.h"
#include "keyledger/store/layout.h"
#include "platform/clock.h"

namespace kex::keyledger {

struct DirectoryPlan {
  AccountChangeSet changes;
  // What the set does once applied; `locked` is left zero.
  DirectoryApplyStats stats;
};

DirectoryPlan PlanDirectoryPass(const StoreBlock& block, bool case_sensitive, const DirectoryReading& reading,
                                const platform::SystemTime& now);

}  // namespace kex::keyledger
