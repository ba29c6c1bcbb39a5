#include "common/keyset/key_container.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace kex {

namespace {

constexpr std::size_t kMaxContainerSize = 64 * 1024;

// Closes a descriptor (and so drops its flock) when leaving the scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

int LockFd(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Reads the whole of `fd` from offset 0; at most kMaxContainerSize bytes
// (EBADMSG when there are more).
int ReadAll(int fd, std::string* out) {
  out->clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof(buf), static_cast<off_t>(out->size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (out->size() + static_cast<std::size_t>(n) > kMaxContainerSize) return EBADMSG;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

int WriteAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The key in container text; EBADMSG when the text is neither blank nor an
// RSA key of the exchange key size.
int ParseContainer(std::string_view text, std::optional<crypto::RsaKeyPair>* key) {
  key->reset();
  if (IsBlank(text)) return 0;
  Result<crypto::RsaKeyPair> parsed = crypto::RsaKeyPair::FromPem(text);
  if (!parsed.ok() || parsed->bits() != static_cast<int>(kExchangeKeyBits)) return EBADMSG;
  *key = std::move(parsed).value();
  return 0;
}

// Reads and parses the container open at `fd`, under a shared lock.
int ReadContainer(int fd, std::optional<crypto::RsaKeyPair>* key) {
  if (const int err = LockFd(fd, LOCK_SH); err != 0) return err;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EBADMSG;
  std::string text;
  if (const int err = ReadAll(fd, &text); err != 0) return err;
  return ParseContainer(text, key);
}

}  // namespace

std::optional<KeyContainer> KeyContainer::Open(const std::filesystem::path& file, int* err) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) {
    *err = errno;
    return std::nullopt;
  }
  KeyContainer container(file);
  *err = ReadContainer(fd.get(), &container.key_);
  if (*err != 0) return std::nullopt;
  return container;
}

std::optional<KeyContainer> KeyContainer::Create(const platform::DataRoot& root,
                                                 const std::filesystem::path& file,
                                                 const KeyFileAccess& access, int* err) {
  *err = EnsureKeyFolder(root, access);
  if (*err != 0) return std::nullopt;
  Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.ok()) {
    *err = errno;
    if (*err == EEXIST) return Open(file, err);
    return std::nullopt;
  }
  // The mode whatever the umask. A container that cannot be given to the
  // group stays private and still serves this process; the open-up pass
  // (OpenMachineKeyFiles) reports what it cannot share.
  const bool shared =
      access.group && ::fchown(fd.get(), static_cast<uid_t>(-1), *access.group) == 0;
  ::fchmod(fd.get(), shared ? access.file_mode() : KeyFileAccess{}.file_mode());
  *err = 0;
  return KeyContainer(file);
}

int KeyContainer::Delete(const std::filesystem::path& file) {
  return ::unlink(file.c_str()) == 0 ? 0 : errno;
}

bool KeyContainer::GenerateExchangeKey(int* err) {
  Fd fd(::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) {
    *err = errno;
    return false;
  }
  if ((*err = LockFd(fd.get(), LOCK_EX)) != 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    *err = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *err = EBADMSG;
    return false;
  }
  std::string text;
  if ((*err = ReadAll(fd.get(), &text)) != 0) return false;
  std::optional<crypto::RsaKeyPair> stored;
  if (ParseContainer(text, &stored) == 0 && stored) {
    key_ = std::move(stored);  // another process was first
    return true;
  }
  Result<crypto::RsaKeyPair> made = crypto::RsaKeyPair::Generate(kExchangeKeyBits);
  Result<std::string> pem = made.ok() ? made->ToPem() : Result<std::string>(made.status());
  if (!pem.ok()) {
    *err = kKeyGenerationFailed;
    return false;
  }
  if (::ftruncate(fd.get(), 0) != 0 || (*err = WriteAll(fd.get(), *pem)) != 0 ||
      ::fsync(fd.get()) != 0) {
    if (*err == 0) *err = errno;
    // Leave a container without a key rather than half a key.
    if (::ftruncate(fd.get(), 0) != 0) {
      // Nothing more to do: the next reader finds a bad container and
      // replaces it.
    }
    return false;
  }
  key_ = std::move(made).value();
  *err = 0;
  return true;
}

}  // namespace kex
