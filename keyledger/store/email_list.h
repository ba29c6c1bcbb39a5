// The e-mail entries of the process-local lists: one per account.
//
// Thread-safety: none; the caller guards the lists.
#pragma once

#include <string_view>

#include "keyledger/store/account_info.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger {

// Records the e-mail entry of `info`'s account (ID, password, text, enabled
// flag, level), replacing the account's earlier entry; IDs are compared as
// the store compares them. An empty text removes the entry instead.
// REQUIRES: FitsFields(info).
void RecordEmailEntry(StoreLists& lists, const AccountInfo& info, bool case_sensitive);

// Removes the entry of account `id`, if any.
void RemoveEmailEntry(StoreLists& lists, std::string_view id, bool case_sensitive);

}  // namespace kex::keyledger
