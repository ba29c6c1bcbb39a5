// Writing an account editor's change set (account_changes.h) into the block
// and the lists. CMyButler::ApplyAccountChanges runs it under the store
// mutex and saves once; it needs neither, so it is tested on its own.
//
// Everything is checked before anything is written, in this order:
//   1. every account the set edits or removes still exists (by its original
//      ID, under the store's case rule now): kNotFound; none is named twice,
//      record 0 is neither removed nor renamed: kInvalidArgument;
//   2. every text fits its field (IDs 1 to 32 bytes, passwords, hints,
//      e-mail texts, the auto-login pair): kInvalidArgument;
//   3. the list operations replay on a copy of the DVR list and the groups:
//      a bad name is kInvalidArgument, a group name another group in use has
//      kNameInUse, an edit of a group no longer in use kNotFound;
//   4. the IDs after the set are unique under the case rule after the set
//      (every account counts, not only those in the set): kNameInUse;
//   5. the records after the set fit the block: kFull.
// On a refusal the block and the lists are left exactly as they were, and
// `why` (when given) names the ID (or DVR / group name) refused.
//
// Then, in this order:
//   - the replayed DVR list and groups replace the stored ones. The editor's
//     numbers of the DVRs and groups it added are mapped onto the numbers
//     the store handed out (a DVR someone else added under the same name
//     meanwhile is taken as it is), in group members, in the DVR (mode 1) and
//     group (mode 2) restrictions of the set's accounts and in the names of
//     the profiles they carry. A member that names no DVR in use is dropped;
//     a group deleted here becomes unused without name or members.
//   - accounts the set removes leave the e-mail entries and the profiles;
//   - accounts the set renames are renamed together (RenameAccounts);
//   - per edited account the AccountField bits in `fields`, the flag bits in
//     `flag_mask` and the privilege sets in `page_mask` are taken from its
//     record, and nothing else (hints only with `store_hints`); its e-mail
//     entry is recorded with kFieldEmail (an empty text removes it); the
//     profiles it carries replace the stored ones of the same name;
//   - profiles are reconciled (ReconcileAccountProfiles) for every account
//     whose restriction the set gives, that carries profiles, and for every
//     other account restricted to a group the set edited or deleted (a
//     restriction to a group that is gone becomes "all DVRs", as after a
//     load);
//   - the removed records go, highest index first (the last record moves
//     into each hole);
//   - new accounts are appended, each record written whole, with their
//     e-mail entries and profiles, reconciled;
//   - the case option (option bit 1), then the auto-login pair.
// The block's change counter is not raised and the DVR name index of the
// replayed list is kept: the caller raises the counter and may rebuild it.
//
// Thread-safety: none. REQUIRES: the caller holds the store mutex.
#pragma once

#include "keyledger/store/account_changes.h"
#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "keyledger/store/store_result.h"

namespace kex::keyledger {

// kOk when applied; otherwise the refusal and nothing changed. `why` may be
// null. `store_hints`: false in directory mode (edited hints are not taken).
StoreResult ApplyChangeSet(StoreBlock& block, StoreLists& lists, const AccountChangeSet& changes, bool store_hints,
                           ApplyRefusal* why);

}  // namespace kex::keyledger
