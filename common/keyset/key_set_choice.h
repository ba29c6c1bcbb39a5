// Which key set a stored copy was written with, read from the value names of
// its registry key.
//
// Names look like "default-8.3.0.0-<chunk>" (key set 0),
// "default-8.3.1.0-<nnn>-<chunk>" (key sets 1-5, three decimal digits) and
// "default-8.3.1.0-Fra-<chunk>" (key set 6); the seven characters after
// "default-" say the storage version.
//
// Thread-safety: pure functions.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kex {

// The key set of the value names of `version` ("8.3", "5.2", ...), names
// taken from the last to the first as the registry enumerates them: the first
// name of that version decides. "<version>.0.0" gives 0; "<version>.1.0-"
// gives 6 for "Fra" and the decimal value of three digits otherwise. No name
// of the version gives 0.
//
// A name of the version whose three characters after "<version>.1.0-" are
// missing or not digits names no usable key set: the result is then -1,
// which CMyCAPI::SelectKeySet refuses, so reading such a copy fails cleanly.
// "default-" and "Fra" compare without regard to case (registry names do).
int ChooseKeySetForVersion(std::span<const std::string> value_names, std::string_view version);

}  // namespace kex
