// LdapConnection: one connection to a directory server through OpenLDAP's
// client library. The only code of the account library that speaks LDAP.
//
// Every connection is LDAPv3 with referrals off; connecting (TCP and the TLS
// handshake) is bounded by ConnectOptions::network_timeout and every request
// by operation_timeout. TLS: kStartTls upgrades a plain connection before
// anything else is sent, kLdaps speaks TLS from the first byte; both demand a
// server certificate that the CA file (or the system's store when none is
// named) vouches for, with the name or address checked. kPlain sends
// everything, passwords included, in the clear: the administrator chose it.
//
// Searches are paged (RFC 2696). A server-side size, time or administrative
// limit ends a search with an error: a caller never mistakes a cut list for
// the whole directory.
//
// Thread-safety: one thread at a time per connection; different connections
// are independent.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keyledger/directory/directory_settings.h"
#include "platform/status.h"

namespace kex::keyledger::directory {

struct ConnectOptions {
  std::string server;  // host name, IPv4 address or IPv6 address
  int port = 389;
  TlsMode tls = TlsMode::kStartTls;
  std::string ca_file;  // PEM; empty: the system's trusted CAs
  std::chrono::milliseconds network_timeout{10000};
  std::chrono::milliseconds operation_timeout{120000};
};

// One entry as the server returned it: its DN and the values (bytes) of the
// attributes asked for.
struct LdapEntry {
  std::string dn;
  std::vector<std::pair<std::string, std::vector<std::string>>> attributes;

  // The values of `name` (compared without case); null when absent.
  const std::vector<std::string>* Find(std::string_view name) const;
  // The first value of `name`, or "" when absent.
  std::string First(std::string_view name) const;
};

struct SearchRequest {
  std::string base;
  std::string filter;
  std::vector<std::string> attributes;
  bool subtree = true;  // false: the base entry only
  int page_size = 500;
};

enum class BindResult {
  kBound,    // the server accepted the credentials
  kRefused,  // the server refused them (wrong name or password, disabled, ...)
  kFailed,   // no answer: network, TLS, time-out, or the method is unavailable
};

class LdapConnection {
 public:
  // Connects (and upgrades with StartTLS when asked). Invalid server text,
  // an unreachable server or a failed TLS handshake is an error.
  static Result<std::unique_ptr<LdapConnection>> Open(const ConnectOptions& options);
  ~LdapConnection();
  LdapConnection(const LdapConnection&) = delete;
  LdapConnection& operator=(const LdapConnection&) = delete;

  // A simple bind. An empty password is refused here, without asking the
  // server: servers take it as an anonymous bind and answer "success".
  BindResult SimpleBind(std::string_view name, std::string_view password, Status* why);
  // SASL GSSAPI with the Kerberos credentials of this process.
  BindResult CurrentCredentialsBind(Status* why);

  // Runs a paged search and calls `on_entry` for each entry; a non-OK status
  // from `on_entry` ends the search with that status.
  Status Search(const SearchRequest& request, const std::function<Status(const LdapEntry&)>& on_entry);
  // The root DSE's values of `attributes`.
  Result<LdapEntry> RootDse(const std::vector<std::string>& attributes);

  const ConnectOptions& options() const { return options_; }

  struct Watch;  // the time limit of Open (internal)

 private:
  LdapConnection(void* ld, ConnectOptions options);
  Status PageOfSearch(const SearchRequest& request, std::string* cookie,
                      const std::function<Status(const LdapEntry&)>& on_entry);

  void* ld_;  // LDAP*
  ConnectOptions options_;
  std::unique_ptr<Watch> watch_;  // outlives ld_: the library keeps its callback
};

// True for text that can stand as the host of an LDAP URL: a name of
// letters, digits, '.', '-' and '_', or an IPv6 address.
bool ValidServerText(std::string_view server);

}  // namespace kex::keyledger::directory
