#include "platform/port_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/file_util.h"

namespace kex::platform {
namespace {

constexpr std::string_view kListenState = "0A";

// 0 when a socket bound every address on `port`, else the bind's errno.
int TryBind(uint16_t port) {
  const int on = 1;
  const int off = 0;
  const int fd6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd6 >= 0) {
    ::setsockopt(fd6, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    ::setsockopt(fd6, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 addr {};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_any;
    addr.sin6_port = htons(port);
    const int rc = ::bind(fd6, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = rc == 0 ? 0 : errno;
    ::close(fd6);
    if (err != EAFNOSUPPORT && err != EADDRNOTAVAIL) return err;
  }
  const int fd4 = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd4 < 0) return errno;
  ::setsockopt(fd4, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  const int rc = ::bind(fd4, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int err = rc == 0 ? 0 : errno;
  ::close(fd4);
  return err;
}

// Inodes of the sockets listening on `port` in one /proc/net table:
// "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...".
void ListeningInodes(const char* table, uint16_t port, std::vector<uint64_t>* inodes) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string sl, local, remote, state, queues, timer, retransmits, uid, timeout;
    uint64_t inode = 0;
    if (!(fields >> sl >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    const std::size_t colon = local.rfind(':');
    if (colon == std::string::npos || state != kListenState || inode == 0) continue;
    if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) inodes->push_back(inode);
  }
}

std::string FirstLine(const std::filesystem::path& p) {
  Result<std::string> data = ReadFile(p);
  if (!data.ok()) return {};
  std::string s = std::move(data).value();
  s.erase(std::find(s.begin(), s.end(), '\n'), s.end());
  return s;
}

// The name of process `pid`'s program (see the header).
std::string ProgramName(const std::filesystem::path& proc_dir) {
  std::string comm = FirstLine(proc_dir / "comm");
  constexpr std::size_t kCommLength = 15;  // longer names are cut to this
  if (comm.size() == kCommLength) {
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink(proc_dir / "exe", ec).filename().string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
    if (!ec && exe.starts_with(comm)) return exe;
  }
  return comm;
}

std::string OwnerOf(const std::vector<uint64_t>& inodes) {
  std::vector<std::string> targets;
  for (const uint64_t inode : inodes) targets.push_back("socket:[" + std::to_string(inode) + "]");
  std::error_code ec;
  for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = proc.path().filename().string();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::error_code fd_ec;  // other users' processes: no permission, skipped
    for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", fd_ec)) {
      std::error_code link_ec;
      const std::string target = std::filesystem::read_symlink(fd.path(), link_ec).string();
      if (!link_ec && std::find(targets.begin(), targets.end(), target) != targets.end()) {
        return ProgramName(proc.path());
      }
    }
  }
  return {};
}

}  // namespace

Result<PortUse> ProbeTcpPort(uint16_t port) {
  if (port == 0) return Status::InvalidArgument("port 0 names no port");
  const int err = TryBind(port);
  if (err == 0) return PortUse{};
  std::vector<uint64_t> inodes;
  ListeningInodes("/proc/net/tcp", port, &inodes);
  ListeningInodes("/proc/net/tcp6", port, &inodes);
  if (err != EADDRINUSE && inodes.empty()) {
    return Status::FromErrno("bind TCP port " + std::to_string(port), err);
  }
  return PortUse{true, OwnerOf(inodes)};
}

}  // namespace kex::platform
