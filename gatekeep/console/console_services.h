// What the console drives but does not own: the network listener with its
// sessions, and the autorun entry of the desktop session. Both are
// interfaces so that the program wires the real ones and tests watch the
// calls.
//
// Thread-safety: the console calls them on its own thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "gatekeep/settings/failover.h"
#include "gatekeep/settings/server_settings.h"
#include "platform/status.h"

namespace kex::gatekeep::console {

class ServiceListener {
 public:
  virtual ~ServiceListener() = default;
  // Whether the secure-mode layer can be used at all (asked at start-up).
  virtual bool SecureLayerUsable() { return true; }
  // Starts listening on `settings.bind_port` with the settings' secure mode
  // (and its key pairs), white list and DoS check. A failure leaves nothing
  // listening.
  virtual Status Start(const ServerSettings& settings, const FailoverEntries& failover) = 0;
  // Stops listening and closes every session; empties the queues, the table
  // of logged-in clients and the connection counters.
  virtual void Stop() = 0;
  // Closes the live connection of a client that is being deleted.
  virtual void CloseClient(uint32_t link_handle, uint32_t conn_handle) = 0;
  // Forgets `name` in the table of logged-in clients.
  virtual void ForgetLogin(std::string_view name) = 0;
  // The failover list changed while listening with failover on: send it to
  // every online client.
  virtual void SendServerInfoToAll(const FailoverEntries& failover) = 0;
  // The 30-second tick of the connection counters (DoS check).
  virtual void DecayConnectionCounters() = 0;
};

// The entry that starts the server with "/Auto" when the desktop session
// starts; present while the service runs.
class AutorunControl {
 public:
  virtual ~AutorunControl() = default;
  virtual Status Install() = 0;
  virtual Status Remove() = 0;
};

}  // namespace kex::gatekeep::console
