// The revision upgrade of stored data: each step that the stored revision is
// below changes the records, the option word or the profile tables and raises
// the revision, up to the current revision 26.
//
// Thread-safety: pure function on the caller's data.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "keyledger/store/image_convert.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger {

// Applies every step whose bound the revision is below, in order, to `image`
// and to the profile tables of its accounts (`profiles`, keyed by upper-case
// ID). `*revision` becomes the bound of the last step applied (unchanged when
// it is 26 or more). Returns true when a step applied.
bool UpgradeRevision(StoreImage& image, std::map<std::string, ProfileMap>& profiles, int32_t* revision);

}  // namespace kex::keyledger
