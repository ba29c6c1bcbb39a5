// Changes of account records together with the lists that follow them: the
// e-mail entry and the DVR profiles of an account go wherever its ID goes.
// The single operations of CMyButler and the account editor's change sets
// (apply_changes.h) both use these.
//
// None of them raises the block's change counter: the caller does, once per
// operation (account_index.h), so that the ID index is built again.
//
// Thread-safety: none. REQUIRES for every function: the caller holds the
// store mutex around the block and the lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "keyledger/store/account_info.h"
#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger {

// Appends `info`'s account at last index + 1 with its e-mail entry. Profiles
// already stored under its ID are kept (true is returned); otherwise the
// profiles `info` carries are taken.
// REQUIRES: FitsFields(info), a non-empty ID, last index < kMaxLastIndex.
bool AddAccountAt(StoreBlock& block, StoreLists& lists, const AccountInfo& info, bool case_sensitive);

// Overwrites the record at `index` with `info` (all but the ID; the hint
// only `with_hint`) and replaces its e-mail entry and DVR profiles.
// REQUIRES: FitsFields(info), `index` names a record in use.
void UpdateAccountAt(StoreBlock& block, StoreLists& lists, int32_t index, const AccountInfo& info, bool with_hint,
                     bool case_sensitive);

// Removes the record at `index` with its e-mail entry and DVR profiles: the
// record at the last index moves into its place.
// REQUIRES: 0 < index <= last index (record 0, "Guest", never goes).
void DeleteAccountAt(StoreBlock& block, StoreLists& lists, int32_t index, bool case_sensitive);

// Only the record part of DeleteAccountAt: the lists are left alone.
// REQUIRES: 0 < index <= last index.
void RemoveRecordAt(StoreBlock& block, int32_t index);

// One account to rename: the record at `index` takes the ID `new_id`.
struct AccountRename {
  int32_t index = 0;
  std::string new_id;
};

// Renames the record at `index`: its ID field, the key of its DVR profiles
// (which replace any stored under the new ID; profiles of an account that
// has none are left alone), its e-mail entry, and the header's auto-login,
// current and restart IDs that name the old ID (compared by the case rule).
// A rename that only changes case keeps everything where it is.
// REQUIRES: `index` names a record in use; `new_id` is 1 to kMaxIdLength
// bytes without NUL; no other record has `new_id`.
void RenameAccountAt(StoreBlock& block, StoreLists& lists, int32_t index, std::string_view new_id,
                     bool case_sensitive);

// The same for several records at once: every old ID is read before any new
// one is written, so IDs may move round in a circle (A to B and B to A).
// REQUIRES: as RenameAccountAt for each; the indices are distinct and the
// new IDs are distinct from each other and from every record not renamed.
void RenameAccounts(StoreBlock& block, StoreLists& lists, std::span<const AccountRename> renames,
                    bool case_sensitive);

}  // namespace kex::keyledger
