#include "common/keyset/key_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace kex {

namespace {

// Gives the open file or folder `fd` the group and mode of `access`.
// Returns 0 or the errno value of the refusal.
int ShareFd(int fd, const KeyFileAccess& access, bool is_dir) {
  if (::fchown(fd, static_cast<uid_t>(-1), *access.group) != 0) return errno;
  if (::fchmod(fd, is_dir ? access.dir_mode() : access.file_mode()) != 0) return errno;
  return 0;
}

void ReportRefusal(int err) {
  platform::DebugOutput("First SetNamedSecurityInfo call failed: " + std::to_string(err) + "\n");
  if (::geteuid() != 0) platform::DebugOutput("You must be logged on as Administrator.\n");
}

// Opens `path` without following a final symbolic link; -1 when it is one,
// is missing, or cannot be opened.
int OpenNoFollow(const std::filesystem::path& path, bool is_dir) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (is_dir ? O_DIRECTORY : 0);
  return ::open(path.c_str(), flags);
}

}  // namespace

KeyFileAccess KeyFileAccess::ForGroup(std::string_view name) {
  KeyFileAccess access;
  if (name.empty()) return access;
  const std::string group_name(name);
  std::vector<char> buf(16384);
  struct group gr {};
  struct group* found = nullptr;
  if (::getgrnam_r(group_name.c_str(), &gr, buf.data(), buf.size(), &found) == 0 &&
      found != nullptr) {
    access.group = gr.gr_gid;
  }
  return access;
}

std::filesystem::path KeyFolderPath(const platform::DataRoot& root) {
  return root.Path(kKeyFolder);
}

std::filesystem::path ContainerPath(const platform::DataRoot& root, std::string_view name) {
  return KeyFolderPath(root) / (std::string(name) + ".pem");
}

int EnsureKeyFolder(const platform::DataRoot& root, const KeyFileAccess& access) {
  const std::filesystem::path folder = KeyFolderPath(root);
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (errno != EEXIST) return errno;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  }
  // The mode whatever the umask.
  if (!access.group) return ::chmod(folder.c_str(), access.dir_mode()) == 0 ? 0 : errno;
  const int fd = OpenNoFollow(folder, /*is_dir=*/true);
  if (fd < 0) return errno;
  const int err = ShareFd(fd, access, /*is_dir=*/true);
  ::close(fd);
  // A folder that stays private still works for this process.
  if (err != 0) ReportRefusal(err);
  return 0;
}

void OpenMachineKeyFiles(const platform::DataRoot& root, const KeyFileAccess& access) {
  if (!access.group) return;
  const std::filesystem::path folder = KeyFolderPath(root);
  const int dir_fd = OpenNoFollow(folder, /*is_dir=*/true);
  if (dir_fd < 0) return;
  if (const int err = ShareFd(dir_fd, access, /*is_dir=*/true); err != 0) ReportRefusal(err);
  ::close(dir_fd);

  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const int fd = OpenNoFollow(it->path(), /*is_dir=*/false);
    if (fd < 0) {
      // A symbolic link (ELOOP) or an entry gone meanwhile is none of ours.
      if (errno != ELOOP && errno != ENOENT) ReportRefusal(errno);
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      if (const int err = ShareFd(fd, access, /*is_dir=*/false); err != 0) ReportRefusal(err);
    }
    ::close(fd);
  }
}

}  // namespace kex
