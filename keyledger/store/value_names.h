// Names of the registry values that hold a stored copy of the account store,
// for every storage version and key set, and which stored version a load
// reads. (The key set a copy was written with comes from the same names:
// ChooseKeySetForVersion in common/keyset/key_set_choice.h.)
//
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace kex::keyledger {

// The storage versions, newest first. Only 8.3 is written.
enum class StorageVersion { k83, k80, k71, k61, k52 };

// "8.3", "8.0", "7.1", "6.1" or "5.2".
std::string_view VersionText(StorageVersion version);

// The name of chunk `chunk` of a copy in `version` and key set `key_set`:
// "default-8.3.0.0-7", "default-8.3.1.0-003-7" or "default-8.3.1.0-Fra-7".
// InvalidArgument for a key set outside 0-6 or a negative chunk.
Result<std::string> ChunkValueName(StorageVersion version, int key_set, int chunk);

// The chunk number that `name` carries when it is a chunk of `version` in
// `key_set` (names compare without regard to case, like the registry's);
// nullopt for any other name.
std::optional<int> ParseChunkNumber(std::string_view name, StorageVersion version, int key_set);

// True when some name belongs to `version` (any key set, any chunk).
bool HasVersion(const std::vector<std::string>& names, StorageVersion version);

// Which version a load reads, in this order: the newest 8.x scheme present (a
// key with no values at all counts as 8.3), else 7.1, else 6.1, else 5.2.
StorageVersion DetectStoredVersion(const std::vector<std::string>& names);

}  // namespace kex::keyledger
