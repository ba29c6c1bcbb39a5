// The data root: the one folder under which the suite keeps everything it
// stores (registry hives, key containers, the server's program-folder files,
// event databases, temp and trace files).
//
// Where it is: $KEX_ROOT when set; otherwise /var/lib/kex for root, else
// ${XDG_STATE_HOME:-$HOME/.local/state}/kex.
//
// Permissions: folders 0700 and files 0600. When $KEX_GROUP names an existing
// group, the suite shares its data with that group instead: folders 02770 and
// files 0660, owned by the group.
//
// Kernel objects (shared memory, mutexes, events, broadcasts) are namespaced by
// a short hash of the root's real path, so two roots never share one.
//
// Thread-safety: a DataRoot is an immutable value; use it from any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace kex::platform {

class DataRoot {
 public:
  // The folder the environment names (see above); not created.
  static std::filesystem::path DefaultPath();

  // Opens the root at `path`, creating it (and its parents) when missing.
  static Result<DataRoot> Open(const std::filesystem::path& path);
  static Result<DataRoot> OpenDefault() { return Open(DefaultPath()); }

  // The root's canonical (real) path.
  const std::filesystem::path& path() const { return path_; }
  // `relative` under the root; `relative` must not leave the root.
  std::filesystem::path Path(std::string_view relative) const;

  // Creates `relative` and its missing parents inside the root with the
  // folder mode. Returns the folder's path.
  Result<std::filesystem::path> EnsureDir(std::string_view relative) const;

  mode_t dir_mode() const { return shared_gid_ ? 02770 : 0700; }
  mode_t file_mode() const { return shared_gid_ ? 0660 : 0600; }
  std::optional<gid_t> shared_group() const { return shared_gid_; }

  // Gives a file or folder that the suite created the root's mode and group.
  Status ApplyMode(const std::filesystem::path& p, bool is_dir) const;

  // Opens `p`, creating it when missing, with the root's file mode and group
  // (whatever the umask). `flags` are open(2) flags besides O_CREAT.
  // Returns the descriptor; the caller closes it.
  Result<int> OpenFile(const std::filesystem::path& p, int flags) const;
  // Gives an open file the suite owns the root's file mode and group; files
  // of other users are left as they are.
  Status ShareFd(int fd) const;

  // 16 lowercase hex digits that name this root's kernel objects.
  const std::string& object_namespace() const { return namespace_; }

 private:
  DataRoot(std::filesystem::path path, std::optional<gid_t> gid);

  std::filesystem::path path_;
  std::optional<gid_t> shared_gid_;
  std::string namespace_;
};

}  // namespace kex::platform
