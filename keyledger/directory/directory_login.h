// DirectoryLogin: the password check of directory accounts. The directory
// decides: the user is looked up by objectGUID with the service identity
// (the GUID ties the login to the account even before a rename reaches the
// store), the ID typed must be the entry's sAMAccountName (under the store's
// case rule, on the first 32 characters an account ID keeps), and a simple
// bind as the entry's DN with the password typed must succeed.
//
// An empty password is refused without asking the server (it would be an
// anonymous bind, which servers accept). Connections are kept for the next
// check: one pool bound as the service, one for the users' binds; a
// connection that fails is dropped and the step tried once more on a new
// one. Every network step is bounded by short time-outs, so a dead server
// costs a login seconds, never a hang. The settings are read again at most
// once a minute (Forget drops them and the connections at once).
//
// Thread-safety: every method may be called from any thread; checks run in
// parallel, each on connections of its own.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/directory/ldap_connection.h"
#include "keyledger/directory/settings_access.h"
#include "platform/clock.h"

namespace kex::keyledger::directory {

enum class LoginCheck {
  kAccepted,
  kRefused,      // wrong password, unknown user, or the ID does not match
  kUnavailable,  // no settings, or the directory could not be asked
};

class DirectoryLogin {
 public:
  struct Options {
    std::chrono::milliseconds network_timeout{3000};
    std::chrono::milliseconds operation_timeout{3000};
    std::chrono::seconds settings_age{60};
    std::size_t max_idle = 4;  // per pool
  };

  // REQUIRES: `settings` and `clock` outlive this object.
  DirectoryLogin(SettingsAccess& settings, const platform::Clock& clock, Options options);
  DirectoryLogin(SettingsAccess& settings, const platform::Clock& clock);
  ~DirectoryLogin();

  // `why` (may be null) gets the reason of a refusal or failure, for traces.
  LoginCheck Check(std::string_view guid_text, std::string_view id, std::string_view password, bool case_sensitive,
                   Status* why);
  // The settings changed: read them again, reconnect.
  void Forget();

  // Binds made as users so far (tests check that some never reach the server).
  int user_binds() const;

 private:
  struct Current {
    DirectorySettings settings;
    std::string users_base;
    uint64_t generation = 0;
  };
  Result<Current> CurrentSettings();
  Result<std::unique_ptr<LdapConnection>> Connect(const Current& current, bool as_service);
  std::unique_ptr<LdapConnection> TakeIdle(bool service, uint64_t generation);
  void GiveBack(std::unique_ptr<LdapConnection> conn, bool service, uint64_t generation);
  // Looks the user up: its DN and account name.
  Result<std::optional<std::pair<std::string, std::string>>> Lookup(const Current& current, std::string_view guid_text);

  SettingsAccess& settings_;
  const platform::Clock& clock_;
  Options options_;

  mutable std::mutex mu_;
  std::optional<Current> current_;                                     // GUARDED_BY(mu_)
  platform::TimePoint loaded_{};                                       // GUARDED_BY(mu_)
  uint64_t generation_ = 1;                                            // GUARDED_BY(mu_)
  std::vector<std::unique_ptr<LdapConnection>> idle_service_;          // GUARDED_BY(mu_)
  std::vector<std::unique_ptr<LdapConnection>> idle_bind_;             // GUARDED_BY(mu_)
  int user_binds_ = 0;                                                 // GUARDED_BY(mu_)
};

}  // namespace kex::keyledger::directory
