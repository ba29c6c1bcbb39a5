// Whole-file reads and crash-safe whole-file writes.
//
// Thread-safety: safe from any thread; two writers of one path race like two
// renames do (the last one wins, neither file is torn).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace kex::platform {

// The file's bytes. NotFound when it does not exist.
Result<std::string> ReadFile(const std::filesystem::path& path);

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`: a crash leaves either the old or the new file whole.
// A new file gets `mode` and, when given, `group`.
Status WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                       mode_t mode = 0600, std::optional<gid_t> group = std::nullopt);
// Renames `from` over `to`, written through: the file's data reaches the disk
// before the rename, and the rename before this returns. When `to` exists,
// the moved file takes its permissions and group first. On failure `to` is
// as it was.
Status ReplaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kex::platform
