#include "platform/data_root.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kex::platform {
namespace {

std::string Fnv1a64Hex(std::string_view s) {
  uint64_t h = 1469598103934665603ULL;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15];
  return out;
}

Result<std::optional<gid_t>> SharedGroupFromEnvironment() {
  const char* name = std::getenv("KEX_GROUP");
  if (name == nullptr || *name == '\0') return std::optional<gid_t>();
  std::vector<char> buf(16384);
  struct group gr {};
  struct group* found = nullptr;
  const int err = ::getgrnam_r(name, &gr, buf.data(), buf.size(), &found);
  if (err != 0 || found == nullptr) {
    return Status::InvalidArgument(std::string("KEX_GROUP names no group: \"") + name + "\"");
  }
  return std::optional<gid_t>(gr.gr_gid);
}

}  // namespace

std::filesystem::path DataRoot::DefaultPath() {
  if (const char* root = std::getenv("KEX_ROOT"); root != nullptr && *root != '\0') return root;
  if (::geteuid() == 0) return "/var/lib/kex";
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
    return std::filesystem::path(state) / "kex";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local" /
         "state" / "kex";
}

DataRoot::DataRoot(std::filesystem::path path, std::optional<gid_t> gid)
    : path_(std::move(path)), shared_gid_(gid), namespace_(Fnv1a64Hex(path_.string())) {}

Result<DataRoot> DataRoot::Open(const std::filesystem::path& path) {
  if (path.empty()) return Status::InvalidArgument("the data root path is empty");
  Result<std::optional<gid_t>> gid = SharedGroupFromEnvironment();
  if (!gid.ok()) return gid.status();
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return Status::IoError("data root " + path.string() + ": " + ec.message());
  bool created = false;
  if (!std::filesystem::exists(abs, ec)) {
    if (abs.has_parent_path()) std::filesystem::create_directories(abs.parent_path(), ec);
    if (::mkdir(abs.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::FromErrno("create data root " + abs.string(), errno);
    }
    created = true;
  }
  if (!std::filesystem::is_directory(abs, ec)) {
    return Status::InvalidArgument("data root " + abs.string() + " is not a folder");
  }
  const std::filesystem::path real = std::filesystem::canonical(abs, ec);
  if (ec) return Status::IoError("data root " + abs.string() + ": " + ec.message());
  DataRoot root(real, *gid);
  if (created) KEX_RETURN_IF_ERROR(root.ApplyMode(real, /*is_dir=*/true));
  return root;
}

std::filesystem::path DataRoot::Path(std::string_view relative) const {
  const std::filesystem::path rel(relative);
  assert(rel.is_relative() && "data root paths are relative");
  return path_ / rel;
}

Status DataRoot::ApplyMode(const std::filesystem::path& p, bool is_dir) const {
  if (shared_gid_ && ::chown(p.c_str(), static_cast<uid_t>(-1), *shared_gid_) != 0) {
    return Status::FromErrno("give " + p.string() + " to the shared group", errno);
  }
  if (::chmod(p.c_str(), is_dir ? dir_mode() : file_mode()) != 0) {
    return Status::FromErrno("chmod " + p.string(), errno);
  }
  return Status::Ok();
}

Result<int> DataRoot::OpenFile(const std::filesystem::path& p, int flags) const {
  const int fd = ::open(p.c_str(), flags | O_CREAT | O_CLOEXEC, file_mode());
  if (fd < 0) return Status::FromErrno("open " + p.string(), errno);
  const Status s = ShareFd(fd);
  if (!s.ok()) {
    ::close(fd);
    return Status::IoError(p.string() + ": " + s.message());
  }
  return fd;
}

Status DataRoot::ShareFd(int fd) const {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Status::FromErrno("stat", errno);
  if (st.st_uid != ::geteuid()) return Status::Ok();
  if (shared_gid_ && st.st_gid != *shared_gid_ &&
      ::fchown(fd, static_cast<uid_t>(-1), *shared_gid_) != 0) {
    return Status::FromErrno("give a file to the shared group", errno);
  }
  if ((st.st_mode & 07777) != file_mode() && ::fchmod(fd, file_mode()) != 0) {
    return Status::FromErrno("chmod", errno);
  }
  return Status::Ok();
}

Result<std::filesystem::path> DataRoot::EnsureDir(std::string_view relative) const {
  std::filesystem::path current = path_;
  for (const auto& part : std::filesystem::path(relative).lexically_normal()) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.is_absolute()) {
      return Status::InvalidArgument("folder \"" + std::string(relative) + "\" leaves the data root");
    }
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0) {
      KEX_RETURN_IF_ERROR(ApplyMode(current, /*is_dir=*/true));
    } else if (errno != EEXIST) {
      return Status::FromErrno("create folder " + current.string(), errno);
    }
  }
  return current;
}

}  // namespace kex::platform
