#include "gatekeep/server/session.h"

#include "gatekeep/server/network_server.h"

namespace kex::gatekeep::server {

void Session::OnClose() { server_.OnSessionClose(*this); }

void Session::OnReceive(const uint8_t* data, std::size_t length) { server_.OnSessionFrame(*this, data, length); }

// A read or write error is followed by OnClose, which ends the session.
void Session::OnError(int /*code*/) {}

// The pool copies what it sends and still writes queued frames after a
// disconnect, so nothing waits for a send to complete.
void Session::OnSendComplete(uint64_t /*send_id*/, bool /*ok*/) {}

}  // namespace kex::gatekeep::server
