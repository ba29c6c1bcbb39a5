#include "platform/port_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/this_process.h"

namespace kex::platform {
namespace {

// A socket bound to `address` (IPv4 or IPv6 text) on `port` (0: any free
// one); -1 when the machine cannot (no IPv6).
int BoundSocket(const char* address, uint16_t port, bool reuse, bool v6only = true) {
  sockaddr_storage ss {};
  socklen_t len;
  int family;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (::inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
    family = v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
    family = v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof *v6;
  } else {
    return -1;
  }
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  const int v6only_value = v6only ? 1 : 0;
  if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only_value, sizeof v6only_value);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&ss), len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t PortOf(int fd) {
  sockaddr_storage ss {};
  socklen_t len = sizeof ss;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  return ntohs(ss.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

TEST(PortProbeTest, AListenerOnAnyAddressMakesThePortInUseByThisProgram) {
  const std::string me = ThisProgramPath()->filename().string();
  for (const char* address : {"0.0.0.0", "127.0.0.1", "::", "::1"}) {
    SCOPED_TRACE(address);
    const int fd = BoundSocket(address, 0, /*reuse=*/true);
    if (fd < 0) {
      ASSERT_NE(std::strchr(address, ':'), nullptr) << "IPv4 must work";
      continue;  // no IPv6 here
    }
    ASSERT_EQ(::listen(fd, 4), 0);
    Result<PortUse> use = ProbeTcpPort(PortOf(fd));
    ASSERT_TRUE(use.ok()) << use.status().ToString();
    EXPECT_TRUE(use->in_use);
    EXPECT_EQ(use->owner, me);
    ::close(fd);
  }
}

TEST(PortProbeTest, FreePortsAndClosedConnectionsAreNotInUse) {
  // A port that was free a moment ago.
  const int probe = BoundSocket("0.0.0.0", 0, false);
  ASSERT_GE(probe, 0);
  const uint16_t free_port = PortOf(probe);
  ::close(probe);
  Result<PortUse> use = ProbeTcpPort(free_port);
  ASSERT_TRUE(use.ok()) << use.status().ToString();
  EXPECT_FALSE(use->in_use);
  EXPECT_EQ(use->owner, "");

  // A port whose server closed a connection first: the connection lingers
  // (TIME_WAIT) after the listener is gone.
  const int listener = BoundSocket("127.0.0.1", 0, /*reuse=*/true);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  const uint16_t port = PortOf(listener);
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to {};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  const int served = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(served, 0);
  ::close(served);
  char c;
  EXPECT_EQ(::read(client, &c, 1), 0);  // the server's close arrived
  ::close(client);
  ::close(listener);
  const int plain = BoundSocket("0.0.0.0", port, /*reuse=*/false);
  if (plain >= 0) ::close(plain);
  ASSERT_LT(plain, 0) << "the closed connection should still hold the port";
  use = ProbeTcpPort(port);
  ASSERT_TRUE(use.ok()) << use.status().ToString();
  EXPECT_FALSE(use->in_use);

  EXPECT_FALSE(ProbeTcpPort(0).ok());
}

}  // namespace
}  // namespace kex::platform
