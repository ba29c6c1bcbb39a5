// What the console drives but does not own: the network listener with its
// sessions, and the autorun entry of the desktop session. Both are
// interfaces so that the program wires the real ones and tests watch the
// calls.
//
// Thread-safety: the console calls them on its own thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gatekeep/settings/failover.h"
#include "gatekeep/settings/server_settings.h"
#include "platform/status.h"

namespace kex::gatekeep::console {

// What the console learns of a session it completes or ends.
struct SessionFacts {
  uint32_t session = 0;  // the session's reference (nonzero, never reused)
  uint32_t link_handle = 0;
  uint32_t conn_handle = 0;
  std::string name;     // the client name once logged in
  std::string address;  // the peer's IP text
};

// How a session ends on the console's side.
enum class SessionEnd {
  kClosed,   // closed after its login: the handles are released
  kFailed,   // refused or failed before its login: disconnected, then released
  kTimeout,  // missed its keep-alive (already out of the online table)
};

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
  // Closes the live connection of a client that is being deleted: its
  // session leaves the online table and is released.
  virtual void CloseClient(uint32_t link_handle, uint32_t conn_handle) = 0;
  // Forgets `name` in the table of logged-in clients; with a nonzero
  // `session`, only when the entry still belongs to that session.
  virtual void ForgetLogin(std::string_view name, uint32_t session = 0) = 0;
  // Sends the plain PASS_SERVER_INFO frame `frame` to the online session of
  // `conn_handle`, or to every online session when `conn_handle` is 0.
  virtual void SendServerInfo(uint32_t conn_handle, const std::array<uint8_t, 1024>& frame) = 0;
  // A login completed: marks the session of `conn_handle` logged in, and
  // takes `replaced` (an older session under the same name; 0: none) out of
  // the online table and closes it. nullopt when the session of
  // `conn_handle` is gone.
  virtual std::optional<SessionFacts> CompleteLogin(uint32_t conn_handle, uint32_t replaced) = 0;
  // Takes `session` out of the online table when it is still there, closes
  // its connection as `how` says and releases it. nullopt when it was gone.
  virtual std::optional<SessionFacts> EndSession(uint32_t session, SessionEnd how) = 0;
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
