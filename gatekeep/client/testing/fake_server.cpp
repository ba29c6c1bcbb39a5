/*
 * A loopback test server. The constructor binds an ephemeral port and starts Run on a thread,
 * which accepts connections and serves each inline, or on its own worker when concurrent. Serve
 * splits the 4-byte length framing and deciphers any frame whose size is a nonzero multiple of the
 * cipher block. It records each frame under mu_ for received(), then sends back the handler's
 * frames enciphered and framed the same way. The destructor sets stop_ and joins every thread.
 */
#include "gatekeep/client/testing/fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace kex::gatekeep::client::testing {
namespace {

// Construction cannot return an error, so keys the cipher rejects abort the process.
protocol::FrameCipher MakeCipher(const CipherKeys& keys) {
  auto cipher = protocol::FrameCipher::Create(keys);
  if (!cipher.ok()) std::abort();
  return std::move(cipher.value());
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. An
// error or a zero-byte send returns false.
bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Echoes the request with the login code in `application`. The server version and keep-alive ticks
// go in time2's year and day fields.
protocol::PassData LoginAnswer(const protocol::PassData& request, int32_t code, int16_t result) {
  protocol::PassData reply = request;
  reply.application = code;
  reply.result = result;
  reply.dvrId = kFakeDvrId;
  reply.linkHandle = kFakeLinkHandle;
  reply.connHandle = kFakeConnHandle;
  reply.time2.year = protocol::kServerVersion;  // offset 456
  reply.time2.day = kFakeKeepAliveTicks;        // offset 462
  return reply;
}

protocol::PassData DefaultAnswer(const protocol::PassData& request, int16_t result) {
  protocol::PassData reply = request;
  reply.result = result;
  reply.linkHandle = kFakeLinkHandle;
  reply.connHandle = kFakeConnHandle;
  return reply;
}

FakeServer::FakeServer(Handler handler, CipherKeys keys, bool concurrent)
    : handler_(std::move(handler)), cipher_(MakeCipher(keys)), concurrent_(concurrent) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // Port 0 lets the kernel choose; getsockname reads back the chosen port, which port_ keeps for
  // clients. Any failure aborts.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 1024) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::abort();
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set before the joins, because Run and each Serve check it after every 20 ms poll and
// only then return.
FakeServer::~FakeServer() {
  stop_ = true;
  thread_.join();
  for (std::thread& worker : workers_) worker.join();
  ::close(listen_fd_);
}

std::vector<Bytes> FakeServer::received() const {
  std::lock_guard lock(mu_);
  return received_;
}

void FakeServer::Run() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    if (concurrent_) {
      workers_.emplace_back([this, fd] {
        Serve(fd);
        ::close(fd);
      });
    } else {
      // Without concurrency, Serve runs on the accept thread, so a second client is not accepted
      // until the first connection ends.
      Serve(fd);
      ::close(fd);
    }
  }
}

void FakeServer::Serve(int fd) {
  Bytes inbox;
  for (;;) {
    // Hand out every whole frame received.
    while (inbox.size() >= 4) {
      uint32_t length = 0;
      std::memcpy(&length, inbox.data(), 4);
      // A partial frame stays in the inbox until more bytes arrive.
      if (inbox.size() < 4 + static_cast<std::size_t>(length)) break;
      Bytes frame(inbox.begin() + 4, inbox.begin() + 4 + length);
      inbox.erase(inbox.begin(), inbox.begin() + 4 + length);
      // Only frames whose size is a nonzero multiple of the block size are deciphered in place;
      // others reach the handler as they came.
      if (!frame.empty() && frame.size() % protocol::FrameCipher::kBlockSize == 0) {
        (void)cipher_.Decipher(frame, frame);
      }
      {
        std::lock_guard lock(mu_);
        received_.push_back(frame);
      }
      Reply reply = handler_(frame);
      for (Bytes& out : reply.frames) {
        if (!out.empty() && out.size() % protocol::FrameCipher::kBlockSize == 0) (void)cipher_.Encipher(out, out);
        const auto n = static_cast<uint32_t>(out.size());
        Bytes wire(4);
        std::memcpy(wire.data(), &n, 4);
        wire.insert(wire.end(), out.begin(), out.end());
        if (!WriteAll(fd, wire.data(), wire.size())) return;
      }
      // Raw bytes follow the frames with no length prefix or cipher. reply.close ends the
      // connection after everything is sent.
      if (!reply.raw.empty() && !WriteAll(fd, reply.raw.data(), reply.raw.size())) return;
      if (reply.close) return;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    // stop_ is checked after every poll, so an idle connection does not hold up the destructor's
    // join.
    if (stop_) return;
    if (ready <= 0) continue;
    uint8_t buffer[8192];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // A closed or broken peer ends Serve; the caller closes fd.
    if (n <= 0) return;
    inbox.insert(inbox.end(), buffer, buffer + n);
  }
}

}  // namespace kex::gatekeep::client::testing
