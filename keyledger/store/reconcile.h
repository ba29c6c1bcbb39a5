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

}  // namespace kex::keyledger
