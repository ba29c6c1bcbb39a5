#include "platform/broadcast.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "platform/debug_output.h"
#include "platform/text.h"

namespace kex::platform {
namespace {

constexpr uint32_t kFirstMessageId = 0xC000;
constexpr uint32_t kLastMessageId = 0xFFFF;
constexpr uint32_t kWireMagic = 0x4342584B;  // "KXBC"

#pragma pack(push, 1)
struct Wire {
  uint32_t magic;
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
};
#pragma pack(pop)

// Abstract-namespace address of the receiver named by `marker`.
socklen_t ReceiverAddress(const DataRoot& root, std::string_view marker, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string name = "kex." + root.object_namespace() + ".bc." + std::string(marker);
  const std::size_t len = std::min(name.size(), sizeof(addr->sun_path) - 1);
  std::memcpy(addr->sun_path + 1, name.data(), len);  // sun_path[0] = 0: abstract
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
}

std::string NewMarker() {
  static std::atomic<uint32_t> counter{0};
  static thread_local std::mt19937 rng{std::random_device{}()};
  return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rng() % 1000000);
}

}  // namespace

Result<uint32_t> RegisterMessage(const DataRoot& root, std::string_view name) {
  if (name.empty() || name.find('\n') != std::string_view::npos) {
    return Status::InvalidArgument("bad broadcast message name");
  }
  Result<std::filesystem::path> run = root.EnsureDir("run");
  if (!run.ok()) return run.status();
  const std::string path = (*run / "messages").string();
  Result<int> opened = root.OpenFile(path, O_RDWR | O_APPEND);
  if (!opened.ok()) return opened.status();
  const int fd = *opened;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return Status::FromErrno("lock " + path, errno);
  }
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(data.size()))) > 0) {
    data.append(buf, static_cast<std::size_t>(n));
  }
  if (n < 0) return Status::FromErrno("read " + path, errno);
  uint32_t id = kFirstMessageId;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    if (text::EqualsIgnoreCase(std::string_view(data).substr(start, end - start), name)) return id;
    ++id;
    start = end + 1;
  }
  if (id > kLastMessageId) return Status::Busy("no broadcast message ids are left");
  const std::string line = std::string(name) + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return Status::FromErrno("write " + path, errno);
  }
  return id;
}

Result<int> Broadcast(const DataRoot& root, uint32_t message, uint64_t wparam, int64_t lparam) {
  const std::filesystem::path dir = root.Path("run/bcast");
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    if (errno == ENOENT) return 0;  // no receiver has ever opened
    return Status::FromErrno("list " + dir.string(), errno);
  }
  std::vector<std::string> markers;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') markers.emplace_back(e->d_name);
  }
  ::closedir(d);

  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::FromErrno("broadcast socket", errno);
  const Wire wire{kWireMagic, message, wparam, lparam};
  int delivered = 0;
  for (const std::string& marker : markers) {
    sockaddr_un addr {};
    const socklen_t len = ReceiverAddress(root, marker, &addr);
    if (::sendto(fd, &wire, sizeof wire, MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&addr), len) == sizeof wire) {
      ++delivered;
    } else if (errno == ECONNREFUSED) {
      ::unlink((dir / marker).c_str());  // its process is gone
    } else {
      DebugOutput("broadcast to " + marker + " failed: " + std::strerror(errno) + "\n");
    }
  }
  ::close(fd);
  return delivered;
}

BroadcastReceiver::BroadcastReceiver(int fd, std::string marker, std::optional<gid_t> group)
    : fd_(fd), marker_(std::move(marker)), group_(group) {}

Result<std::unique_ptr<BroadcastReceiver>> BroadcastReceiver::Open(const DataRoot& root) {
  Result<std::filesystem::path> dir = root.EnsureDir("run/bcast");
  if (!dir.ok()) return dir.status();
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::FromErrno("broadcast receiver socket", errno);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  const std::string marker = NewMarker();
  sockaddr_un addr {};
  const socklen_t len = ReceiverAddress(root, marker, &addr);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
    const int err = errno;
    ::close(fd);
    return Status::FromErrno("bind broadcast receiver", err);
  }
  const std::string marker_path = (*dir / marker).string();
  Result<int> mfd = root.OpenFile(marker_path, O_WRONLY);
  if (!mfd.ok()) {
    ::close(fd);
    return mfd.status();
  }
  ::close(*mfd);
  return std::unique_ptr<BroadcastReceiver>(new BroadcastReceiver(fd, marker_path, root.shared_group()));
}

BroadcastReceiver::~BroadcastReceiver() {
  ::unlink(marker_.c_str());
  ::close(fd_);
}

std::optional<BroadcastMessage> BroadcastReceiver::Receive(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int wait_ms = -1;
    if (timeout.count() >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, wait_ms);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return std::nullopt;

    Wire wire {};
    iovec iov{&wire, sizeof wire};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (n < 0) continue;
    const ucred* cred = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      }
    }
    const bool trusted = cred != nullptr && (cred->uid == ::geteuid() || cred->uid == 0 ||
                                             (group_ && cred->gid == *group_));
    if (n != sizeof wire || wire.magic != kWireMagic || !trusted) {
      DebugOutput("broadcast receiver dropped a message from an unknown or untrusted sender\n");
      continue;
    }
    return BroadcastMessage{wire.message, wire.wparam, wire.lparam, cred->pid};
  }
}

BroadcastListener::BroadcastListener(std::unique_ptr<BroadcastReceiver> receiver, int stop_fd,
                                     Callback callback)
    : receiver_(std::move(receiver)), stop_fd_(stop_fd), callback_(std::move(callback)) {
  thread_ = std::thread([this] { Run(); });
}

Result<std::unique_ptr<BroadcastListener>> BroadcastListener::Start(const DataRoot& root,
                                                                    Callback callback) {
  Result<std::unique_ptr<BroadcastReceiver>> receiver = BroadcastReceiver::Open(root);
  if (!receiver.ok()) return receiver.status();
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd < 0) return Status::FromErrno("eventfd", errno);
  return std::unique_ptr<BroadcastListener>(
      new BroadcastListener(std::move(receiver).value(), stop_fd, std::move(callback)));
}

BroadcastListener::~BroadcastListener() {
  const uint64_t one = 1;
  (void)::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(stop_fd_);
}

void BroadcastListener::Run() {
  for (;;) {
    pollfd p[2] = {{stop_fd_, POLLIN, 0}, {receiver_->fd(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[0].revents != 0) return;
    if (auto m = receiver_->Receive(std::chrono::milliseconds(0))) callback_(*m);
  }
}

}  // namespace kex::platform
