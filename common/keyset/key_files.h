// Where the key containers live and who may use them.
//
// Every container is one file, <root>/crypto/<container name>.pem. When the
// group "kex" exists, the folder and the container files belong to it and are
// readable and writable by it (folder 02770, files 0660), so that every
// process of the suite, whoever runs it, can use the machine's containers;
// otherwise they are the owner's alone (folder 0700, files 0600).
//
// Thread-safety: all functions may be called from any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/data_root.h"

namespace kex {

inline constexpr std::string_view kKeyGroup = "kex";
inline constexpr std::string_view kKeyFolder = "crypto";

// How container files and their folder are shared.
struct KeyFileAccess {
  std::optional<gid_t> group;  // shared with this group; owner-only when empty

  // Shared with the group `name` when such a group exists.
  static KeyFileAccess ForGroup(std::string_view name);

  mode_t file_mode() const { return group ? 0660 : 0600; }
  mode_t dir_mode() const { return group ? 02770 : 0700; }
};

// <root>/crypto and <root>/crypto/<name>.pem.
std::filesystem::path KeyFolderPath(const platform::DataRoot& root);
std::filesystem::path ContainerPath(const platform::DataRoot& root, std::string_view name);

// Creates the key folder when missing, with the mode and group of `access`.
// Returns 0 or the errno value of the failure.
int EnsureKeyFolder(const platform::DataRoot& root, const KeyFileAccess& access);

// Opens the key folder and every container file in it to the group of
// `access` (nothing to do without a group or without the folder). When the
// group or mode of an entry cannot be changed, prints
// "First SetNamedSecurityInfo call failed: <errno>\n" to the debugger output,
// and "You must be logged on as Administrator.\n" when not running as root,
// then goes on with the next entry. Symbolic links and entries that are not
// regular files are left alone (never followed).
//
// Run when the account library sets up its store, before containers are used.
void OpenMachineKeyFiles(const platform::DataRoot& root, const KeyFileAccess& access);

}  // namespace kex
