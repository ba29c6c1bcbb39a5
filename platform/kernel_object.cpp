#include "platform/kernel_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kex::platform {
namespace {

constexpr std::size_t kMaxEncodedName = 160;

std::string EncodeName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  if (out.size() > kMaxEncodedName) {
    uint64_t h = 1469598103934665603ULL;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    out.resize(kMaxEncodedName - 17);
    out.push_back('~');
    for (int i = 0; i < 16; ++i, h >>= 4) out.push_back(kHex[h & 15]);
  }
  return out;
}

int RetryFlock(int fd, int op) {
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Holds <root>/run/objects.lock exclusively for its lifetime.
class RootLock {
 public:
  RootLock(const DataRoot& root, const std::string& run_dir) {
    const std::string path = run_dir + "/objects.lock";
    Result<int> fd = root.OpenFile(path, O_RDWR);
    if (!fd.ok()) {
      status_ = fd.status();
    } else if (fd_ = *fd; RetryFlock(fd_, LOCK_EX) != 0) {
      status_ = Status::FromErrno("lock " + path, errno);
    }
  }
  ~RootLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  const Status& status() const { return status_; }

 private:
  int fd_ = -1;
  Status status_;
};

}  // namespace

std::string KernelObject::ShmName(const DataRoot& root, std::string_view kind,
                                  std::string_view name) {
  return "/kex." + root.object_namespace() + "." + std::string(kind) + "." + EncodeName(name);
}

Result<KernelObject> KernelObject::Open(const DataRoot& root, std::string_view kind,
                                        std::string_view name, std::size_t size,
                                        Disposition disposition, const Initializer& init) {
  if (size == 0) return Status::InvalidArgument("a kernel object needs a size");
  Result<std::filesystem::path> run = root.EnsureDir("run");
  if (!run.ok()) return run.status();

  KernelObject obj;
  obj.root_.emplace(root);
  obj.run_dir_ = run->string();
  obj.shm_name_ = ShmName(root, kind, name);
  obj.hold_path_ = obj.run_dir_ + "/" + std::string(kind) + "." + EncodeName(name) + ".hold";
  obj.size_ = size;
  const std::string label = std::string(kind) + " \"" + std::string(name) + "\"";

  RootLock lock(root, obj.run_dir_);
  KEX_RETURN_IF_ERROR(lock.status());

  Result<int> hold = root.OpenFile(obj.hold_path_, O_RDWR);
  if (!hold.ok()) return hold.status();
  obj.hold_fd_ = *hold;
  const bool nobody_holds = RetryFlock(obj.hold_fd_, LOCK_EX | LOCK_NB) == 0;
  if (!nobody_holds && errno != EWOULDBLOCK) {
    const Status s = Status::FromErrno("lock " + obj.hold_path_, errno);
    ::close(std::exchange(obj.hold_fd_, -1));
    return s;
  }

  // On failure, undo under the root lock: a new object is removed again, and
  // the handle lets go of its hold file.
  const auto fail = [&obj](Status s) -> Status {
    if (obj.block_ != nullptr) ::munmap(obj.block_, obj.size_);
    obj.block_ = nullptr;
    if (!obj.existed_) {
      ::shm_unlink(obj.shm_name_.c_str());
      ::unlink(obj.hold_path_.c_str());
    }
    ::close(obj.hold_fd_);
    obj.hold_fd_ = -1;
    return s;
  };

  int shm_fd = -1;
  if (nobody_holds) {
    // New, or left behind by processes that are gone: start afresh.
    ::shm_unlink(obj.shm_name_.c_str());
    if (disposition == Disposition::kOpenExisting) return fail(Status::NotFound(label + " does not exist"));
    shm_fd = ::shm_open(obj.shm_name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                        root.file_mode());
    if (shm_fd < 0) return fail(Status::FromErrno("create " + label, errno));
    if (Status shared = root.ShareFd(shm_fd); !shared.ok()) {
      ::close(shm_fd);
      return fail(std::move(shared));
    }
    if (::ftruncate(shm_fd, static_cast<off_t>(size)) != 0) {
      const int err = errno;
      ::close(shm_fd);
      return fail(Status::FromErrno("size " + label, err));
    }
  } else {
    obj.existed_ = true;
    shm_fd = ::shm_open(obj.shm_name_.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (shm_fd < 0) return fail(Status::FromErrno("open " + label, errno));
    struct stat st {};
    if (::fstat(shm_fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < size) {
      ::close(shm_fd);
      return fail(Status::InvalidArgument(label + " exists with a smaller size than asked for"));
    }
  }

  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, shm_fd, 0);
  const int map_err = errno;
  ::close(shm_fd);
  if (block == MAP_FAILED) return fail(Status::FromErrno("map " + label, map_err));
  obj.block_ = block;
  if (!obj.existed_ && init) {
    Status s = init(block);
    if (!s.ok()) return fail(std::move(s));
  }
  // Downgrade (or take) the shared hold; no one can slip in: we hold the root lock.
  if (RetryFlock(obj.hold_fd_, LOCK_SH) != 0) return fail(Status::FromErrno("hold " + label, errno));
  return obj;
}

KernelObject::KernelObject(KernelObject&& other) noexcept
    : root_(std::move(other.root_)),
      run_dir_(std::move(other.run_dir_)),
      shm_name_(std::move(other.shm_name_)),
      hold_path_(std::move(other.hold_path_)),
      hold_fd_(std::exchange(other.hold_fd_, -1)),
      block_(std::exchange(other.block_, nullptr)),
      size_(other.size_),
      existed_(other.existed_) {}

KernelObject& KernelObject::operator=(KernelObject&& other) noexcept {
  if (this != &other) {
    Close();
    root_ = std::move(other.root_);
    run_dir_ = std::move(other.run_dir_);
    shm_name_ = std::move(other.shm_name_);
    hold_path_ = std::move(other.hold_path_);
    hold_fd_ = std::exchange(other.hold_fd_, -1);
    block_ = std::exchange(other.block_, nullptr);
    size_ = other.size_;
    existed_ = other.existed_;
  }
  return *this;
}

KernelObject::~KernelObject() { Close(); }

void KernelObject::Close() {
  if (block_ != nullptr) {
    ::munmap(block_, size_);
    block_ = nullptr;
  }
  if (hold_fd_ < 0) return;
  RootLock lock(*root_, run_dir_);
  // The last holder turns its shared hold into an exclusive one and removes
  // the object; anyone else fails to, and the object lives on.
  if (lock.status().ok() && RetryFlock(hold_fd_, LOCK_EX | LOCK_NB) == 0) {
    ::shm_unlink(shm_name_.c_str());
    ::unlink(hold_path_.c_str());
  }
  ::close(hold_fd_);
  hold_fd_ = -1;
}

}  // namespace kex::platform
