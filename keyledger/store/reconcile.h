// Profile reconciliation: after the DVR list and the DVR groups have been
// loaded (from the registry copy or a backup), every account's restriction
// is checked against them and its DVR privilege profiles are made to match
// the DVRs it may use.
#pragma once

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger {

// REQUIRES: the store mutex is held. Changes the block in place without
// marking it dirty.
void ReconcileProfiles(StoreBlock& block, StoreLists& lists);

// The same for one account: a restriction to a DVR that is not in the list,
// to a group that is missing or not in use, or of an unknown mode becomes
// "all DVRs"; then, unless the DVR list is empty, the account's profiles are
// cut to the DVRs it may use, and every such DVR without a profile gets one
// from the level's default sets (`header` holds the templates).
void ReconcileAccountProfiles(const StoreHeader& header, AccountRecord& record, StoreLists& lists);

}  // namespace kex::keyledger
