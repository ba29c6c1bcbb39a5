// DecideLogin: the judgement of one login request (command 1035), without
// sockets, threads or locks. The login worker gathers what it needs, calls
// it, and carries out the decision (login_worker.cpp).
//
// In: the policy in force (Authorized ID and password, secure mode, the
// keep-alive allowance), the request with the session's reference and
// address, the server key slot that session would use, and three look-ups:
// the client directory, the account library's DVR number (GetDVRID_S) and the
// server's table of logged-in clients. Each look-up is asked at most once,
// and only when the answer depends on it.
//
// Out: the result code and the reply (every field but `time`); for an
// accepted login the session's key data (keyed login) and the older session
// of the same name and address it replaces; for a refusal the event to
// record; for a look-up that failed, why.
//
// The order of the checks: Authorized ID, Authorized password (and a login
// whose items lie outside the payload), old version in secure mode, the DVR
// number or the client's type, an empty name, the directory record, the
// address of a login already online under the name.
//
// Thread-safety: a pure function of its arguments and what the look-ups say.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gatekeep/directory/records.h"
#include "gatekeep/eventlog/event_catalogue.h"
#include "gatekeep/protocol/frames.h"
#include "gatekeep/server/login_table.h"
#include "platform/status.h"

namespace kex::gatekeep::server {

// A login the server could not decide (a look-up in the account library ran
// out of time) is refused with `application` 0, which is no login result
// code, and `result` -7, the server's own failure.
inline constexpr int32_t kLoginServerFailure = 0;

struct LoginPolicy {
  std::string authorized_id;        // compared ignoring case
  std::string authorized_password;  // compared ignoring case
  bool secure_mode = false;         // "Enhance network security"
  uint16_t keep_alive_ticks = 6;    // the allowance written into the reply
};

struct LoginRequest {
  protocol::PassData frame{};
  uint32_t session = 0;           // the session's reference
  std::string_view address;       // the session's peer address
  protocol::RsaKeyData slot{};    // the key slot of the session; key 0: none
};

struct LoginLookups {
  // The directory's record of a client name (any case); nullopt: none.
  std::function<std::optional<PASS_CLIENT_INFO>(std::string_view name)> directory;
  // GetDVRID_S(name, 1): the DVR number, -1 when the account library does
  // not know the name; an error when the library did not answer.
  std::function<Result<int32_t>(std::string_view name)> dvr_id;
  // Who is online under a name.
  std::function<std::optional<OnlineLogin>(std::string_view name)> online;
};

struct LoginDecision {
  int32_t code = protocol::kLoginOk;  // a protocol::LoginResult or kLoginServerFailure
  protocol::PassData reply{};         // every field but `time`
  std::string name;                   // the client name of the request
  uint32_t tree_item = 0;             // accepted: the directory record's tree item
  uint32_t replaced = 0;              // accepted: the older session of the name and address
  std::optional<protocol::RsaKeyData> session_key;  // accepted and keyed: the session's key data
  std::optional<EventCode> event;     // refused: the event the refusal records
  Status failure;                     // kLoginServerFailure: what failed

  bool accepted() const { return code == protocol::kLoginOk; }
};

LoginDecision DecideLogin(const LoginPolicy& policy, const LoginRequest& request, const LoginLookups& lookups);

}  // namespace kex::gatekeep::server
