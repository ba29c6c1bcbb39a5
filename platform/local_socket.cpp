#include "platform/local_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kex::platform {

namespace {

constexpr std::chrono::milliseconds kIoTimeout{10000};

Result<sockaddr_un> AddressOf(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof addr.sun_path) return Status::InvalidArgument("socket path too long: " + p);
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

// Reads until end of file, at most `limit` bytes; false on error, time-out or
// a longer text.
bool ReadAll(int fd, std::size_t limit, std::chrono::milliseconds timeout, std::string* out) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (out->size() + static_cast<std::size_t>(n) > limit) return false;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<LocalServer>> LocalServer::Start(const std::filesystem::path& path, Handler handler,
                                                        std::optional<gid_t> group, std::size_t max_request) {
  Result<sockaddr_un> addr = AddressOf(path);
  if (!addr.ok()) return addr.status();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::FromErrno("socket", errno);
  ::unlink(path.c_str());
  // The socket is made inaccessible first, then opened to its users.
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  ::umask(old_mask);
  if (bound != 0 || ::listen(fd, 16) != 0) {
    const int err = errno;
    ::close(fd);
    return Status::FromErrno("cannot listen on " + path.string(), err);
  }
  if (group) {
    if (::chown(path.c_str(), static_cast<uid_t>(-1), *group) != 0 || ::chmod(path.c_str(), 0660) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return Status::FromErrno("cannot share " + path.string(), err);
    }
  }
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd < 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return Status::FromErrno("eventfd", err);
  }
  std::unique_ptr<LocalServer> server(new LocalServer(fd, stop_fd, path, std::move(handler), group, max_request));
  server->thread_ = std::thread([s = server.get()] { s->Run(); });
  return server;
}

LocalServer::LocalServer(int fd, int stop_fd, std::filesystem::path path, Handler handler,
                         std::optional<gid_t> group, std::size_t max_request)
    : fd_(fd), stop_fd_(stop_fd), path_(std::move(path)), handler_(std::move(handler)), group_(group),
      max_request_(max_request) {}

LocalServer::~LocalServer() {
  const uint64_t one = 1;
  (void)::write(stop_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::close(stop_fd_);
  ::unlink(path_.c_str());
}

bool LocalServer::PeerAllowed(int conn) const {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  if (cred.uid == 0 || cred.uid == ::getuid()) return true;
  return group_ && cred.gid == *group_;
}

void LocalServer::Serve(int conn) {
  std::string request;
  if (!PeerAllowed(conn) || !ReadAll(conn, max_request_, kIoTimeout, &request)) return;
  WriteAll(conn, handler_(request));
}

void LocalServer::Run() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    Serve(conn);
    ::close(conn);
  }
}

Result<std::string> LocalRequest(const std::filesystem::path& path, const std::string& request,
                                 std::chrono::milliseconds timeout) {
  Result<sockaddr_un> addr = AddressOf(path);
  if (!addr.ok()) return addr.status();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::FromErrno("socket", errno);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == ENOENT || err == ECONNREFUSED) return Status::NotFound("nothing listens on " + path.string());
    return Status::FromErrno("cannot connect to " + path.string(), err);
  }
  std::string reply;
  const bool ok = WriteAll(fd, request) && ::shutdown(fd, SHUT_WR) == 0 && ReadAll(fd, 16 << 20, timeout, &reply);
  ::close(fd);
  if (!ok) return Status::TimedOut("no answer from " + path.string());
  if (reply.empty()) return Status::IoError(path.string() + " closed the connection without an answer");
  return reply;
}

}  // namespace kex::platform
