// Settings values that may be longer than one registry value should hold.
//
// A value of at most kSplitChunkSize bytes is stored whole under its name.
// A longer one is stored as "<name>-1", "<name>-2", ... ("%s-%d"), each
// kSplitChunkSize bytes but the last, which holds the rest; the plain name
// is then absent. A reader knows the length to expect (from "GI") and takes
// the whole value when it has that length, else the chunks when their sizes
// add up to it; anything else is treated as absent.
//
// Writing replaces the value and removes what an earlier write of another
// length left behind: the plain value or chunks numbered past the new last
// one. Other values of the key are left alone.
//
// Thread-safety: the registry's (any thread).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/status.h"

namespace kex::keyledger::directory {

inline constexpr std::size_t kSplitChunkSize = 16000;

// "<name>-<number>".
std::string SplitChunkName(std::string_view name, int number);

// Writes `bytes` as the value `name` of `key` (whole or in chunks) in one
// registry transaction of its own. REQUIRES: `key` exists (NotFound
// otherwise); the calling thread has no transaction open (the overload below
// writes inside the caller's).
Status WriteSplitValue(platform::Registry& registry, std::string_view key, std::string_view name,
                       std::string_view bytes);
// The same inside the caller's open transaction `txn` of `registry`.
Status WriteSplitValue(platform::Registry& registry, const platform::Registry::Transaction& txn,
                       std::string_view key, std::string_view name, std::string_view bytes);

// Removes the value `name` and all its chunks (missing ones are fine), inside
// the caller's transaction.
Status DeleteSplitValue(platform::Registry& registry, const platform::Registry::Transaction& txn,
                        std::string_view key, std::string_view name);

// The `expected_size` bytes of the value `name` (see the file comment).
// NotFound, with a message that says why, when the value is missing, of
// another length, of another type than binary, or its chunks are missing or
// do not add up. Other registry failures (Busy, IoError) come back as they
// are: a value that could not be read is not an absent one.
Result<std::string> ReadSplitValue(platform::Registry& registry, std::string_view key, std::string_view name,
                                   std::size_t expected_size);

}  // namespace kex::keyledger::directory
