// Whether a TCP port is taken, and by which program: what the server checks
// before it listens.
//
// A port is in use when a socket that binds every address on it (IPv6 and
// IPv4 together, or IPv4 alone where there is no IPv6) is refused with
// "address in use". SO_REUSEADDR is on, so connections that linger after
// their close (TIME_WAIT) do not count; a listening socket does.
//
// The owner is the program of the process whose descriptor table holds a
// socket listening on the port (from /proc/net/tcp, /proc/net/tcp6 and
// /proc/<pid>/fd): its name from /proc/<pid>/comm, or the file name of its
// program when comm is that name cut to 15 characters. Empty when no such
// process can be seen (sockets of other users' processes).
//
// Thread-safety: safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace kex::platform {

struct PortUse {
  bool in_use = false;
  std::string owner;  // the owning program when in use and found, else empty
};

// Probes `port` (1-65535). An error when the probe itself fails (no socket,
// a bind refused for another reason than "in use" with no listener found).
Result<PortUse> ProbeTcpPort(uint16_t port);

}  // namespace kex::platform
