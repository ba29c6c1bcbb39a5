// Reading and writing the directory settings values (directory_settings.h)
// under HKLM "Software\Microsoft\NADData".
//
// "GI" is read first: its layout and entry count give the lengths "DBS" and
// "GM" must have; a value that is missing or of another length is treated
// as absent (split_values.h). The service password is sealed on every save
// and opened on every load (settings_secret.h).
//
// Thread-safety: the registry's; the cipher is not thread-safe, so a caller
// gives these functions a cipher of its own (not the store's) and does not
// share it between threads. Several processes may load and save at once:
// each save is one registry transaction.
#pragma once

#include <optional>
#include <string>

#include "common/keyset/key_set_cipher.h"
#include "keyledger/directory/directory_settings.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::keyledger::directory {

// The settings as stored. NotFound when "GI" or "DBS" is absent (the
// machine is not set up for directory accounts); Corruption when "GI" is
// damaged; registry failures as they come. A group map or password that
// cannot be read does not fail the load: see DirectorySettings'
// group_map_unreadable and password_unreadable.
Result<DirectorySettings> LoadDirectorySettings(platform::Registry& registry, KeySetCipher& cipher);

// Writes "GI", "DBS" (always layout 2, the password sealed) and "GM" ("GM"
// removed when the map is empty) in one registry transaction, creating the
// key when needed. "GI"'s last-pass results are kept as stored, not taken
// from `settings`. Removes "PI" when ChangeForcesFullPass says so against the
// stored settings, or when none could be read: the next pass is then full.
// InvalidArgument (nothing written) when a text does not fit its field or the
// password is too long; the caller runs ValidateSettings first for the
// user-facing rules. REQUIRES: the calling thread has no registry
// transaction open.
Status SaveDirectorySettings(platform::Registry& registry, KeySetCipher& cipher, const DirectorySettings& settings);

// True when going from `before` to `after` changes which directory objects a
// pass reads or which levels they get, so that an incremental pass since the
// last one would not be correct: the server, the port, the containers, the
// bind identity (current credentials, user name), or the group map (compared
// as a set of GUID and level, GUID texts of either case, unmapped codes
// ignored). The password, the interval and the TLS settings do not count.
bool ChangeForcesFullPass(const DirectorySettings& before, const DirectorySettings& after);

// "PI": the directory's clock at the end of the last complete pass. nullopt
// when it is absent, of another length, or not a valid date and time.
std::optional<platform::SystemTime> ReadPassTime(platform::Registry& registry);
// Creates the key when needed. InvalidArgument for an invalid date and time.
Status WritePassTime(platform::Registry& registry, const platform::SystemTime& when);

// Rewrites the last-pass results in "GI" and nothing else of it. NotFound or
// Corruption when "GI" is absent or damaged (nothing written).
Status WriteLastPass(platform::Registry& registry, const LastPass& last);

// Directory mode: "GI" and "DBS" readable with matching lengths and the
// first field of "DBS" is 1. Needs no cipher. Any failure reads as false.
bool DirectoryModeConfigured(platform::Registry& registry);

// The first problem of `settings` in words for the administrator, or nullopt
// when they can be saved and used. Checked in this order: server name given
// and fitting; port 1-65535; unless current credentials, user name and
// password given; the password at most 104 bytes; user name fitting; the
// interval 1-255 minutes when synchronising automatically; container paths
// and the CA file path fitting; every group-map entry a GUID text, once, with
// a level code 0-3. Used by our directory settings dialog and the
// command-line tool alike.
std::optional<std::string> ValidateSettings(const DirectorySettings& settings);

}  // namespace kex::keyledger::directory
