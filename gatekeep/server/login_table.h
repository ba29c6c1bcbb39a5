// LoginTable: the server's table of logged-in clients (the online-login
// table, PASS_LOGIN_INFO by client name, any case). It is the one place that
// says who is online under a name and from which address: the login worker
// decides address conflicts and replacements from it and admits a login into
// it; a session's end takes its entry out. The console's directory records
// only mirror it.
//
// Thread-safety: every method is safe from any thread; `mu_` (the
// online-login lock) guards the entries. It may be taken while a session's
// lock is held, never the other way round.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gatekeep/protocol/frames.h"

namespace kex::gatekeep::server {

// Who is online under a name.
struct OnlineLogin {
  uint32_t session = 0;
  std::string address;
};

class LoginTable {
 public:
  std::optional<OnlineLogin> Find(std::string_view name) const;
  // Makes `info` the entry of its name. Returns the session of the entry it
  // took the place of, 0 when there was none.
  uint32_t Admit(const protocol::PassLoginInfo& info);
  // Removes the entry of `name` when it belongs to `session` (to any session
  // when `session` is 0).
  void Forget(std::string_view name, uint32_t session);
  void Clear();
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, protocol::PassLoginInfo> entries_;  // GUARDED_BY(mu_), by lower-case name
};

}  // namespace kex::gatekeep::server
