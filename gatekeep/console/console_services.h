// Where the console and the network side meet: what the console drives but
// does not own (the network listener with its sessions, the autorun entry of
// the desktop session) and what the network side tells the console
// (ConsolePort). All are interfaces so that the program wires the real ones
// and tests watch the calls.
//
// Thread-safety: the console calls ServiceListener and AutorunControl on its
// own thread; ConsolePort is safe from any thread (see there).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gatekeep/directory/records.h"
#include "gatekeep/eventlog/event_catalogue.h"
#include "gatekeep/settings/failover.h"
#include "gatekeep/settings/server_settings.h"
#include "platform/status.h"

namespace kex::gatekeep::console {

// What the console learns of a session that logged in or ended.
struct SessionFacts {
  uint32_t session = 0;  // the session's reference (nonzero, never reused)
  uint32_t link_handle = 0;
  uint32_t conn_handle = 0;
  std::string name;     // the client name it logged in under
  std::string address;  // the peer's IP text
};

// A login the network side admitted. The session is logged in and its reply
// is on its way; `replaced` is the older session of the same name and address
// that this login took over (the network side has closed it; the console
// hears nothing else of it), 0 when none.
struct LoginAccepted {
  SessionFacts session;
  uint32_t replaced = 0;
};

// A login the network side refused, with the event the refusal records.
struct LoginRefused {
  std::string name;  // the client name the login gave (the event's principal)
  EventCode event = EventCode::kBadLoginId;
};

// How a logged-in session ended.
enum class SessionEnd {
  kClosed,   // closed by its client (or refused on a later login): a logout
  kTimeout,  // missed its keep-alive: abnormal
};

struct SessionEnded {
  SessionFacts session;
  SessionEnd how = SessionEnd::kClosed;
};

// The console as the network side sees it: what the network side tells it
// and the two things it reads from it.
//
// Thread-safety: every method is safe from any thread. The reports run later
// on the console thread, in the order they were made, so a session's
// LoginAccepted always comes before its SessionEnded when both are reported
// under the session's lock. FindClient and LoginServerInfo read the
// directory's table and the settings under their own locks.
class ConsolePort {
 public:
  virtual ~ConsolePort() = default;
  // The console records the client online (directory record, tree, online
  // list, event "Login").
  virtual void ReportLoginAccepted(LoginAccepted login) = 0;
  // The console records the refusal's event.
  virtual void ReportLoginRefused(LoginRefused refusal) = 0;
  // The console records the client offline (logout or abnormal end).
  virtual void ReportSessionEnded(SessionEnded end) = 0;
  // A copy of the directory's record of `name` (any case); nullopt when the
  // directory has none.
  virtual std::optional<PASS_CLIENT_INFO> FindClient(std::string_view name) const = 0;
  // The plain PASS_SERVER_INFO frame a client gets right after its login
  // reply: the failover entries in force, empty while failover is off.
  virtual std::array<uint8_t, 1024> LoginServerInfo() const = 0;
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
  // Stops listening and closes every session without reporting them; empties
  // the queues, the table of logged-in clients and the connection counters.
  // Every LoginAccepted and SessionEnded of this run is made before it
  // returns.
  virtual void Stop() = 0;
  // Closes the live connection of a client that is being deleted: its
  // session leaves the online table and its login is forgotten, unreported.
  virtual void CloseClient(uint32_t link_handle, uint32_t conn_handle) = 0;
  // Forgets `name` in the table of logged-in clients; with a nonzero
  // `session`, only when the entry still belongs to that session.
  virtual void ForgetLogin(std::string_view name, uint32_t session = 0) = 0;
  // Sends the plain PASS_SERVER_INFO frame `frame` to the online session of
  // `conn_handle`, or to every online session when `conn_handle` is 0.
  virtual void SendServerInfo(uint32_t conn_handle, const std::array<uint8_t, 1024>& frame) = 0;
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
