/*
 * Wraps an OpenLDAP handle for connecting, binding and paged searching; each call that talks to
 * the server holds a SigpipeGuard so a closed peer cannot end the process. Open validates the
 * server text and port, builds the URL, sets protocol, time-out and TLS options, then connects
 * while a Watch thread enforces the network time-out. Callers then bind and use Search, which
 * loops over PageOfSearch until the paging cookie comes back empty, or RootDse.
 */
#include "keyledger/directory/ldap_connection.h"

#include <ldap.h>
#include <pthread.h>
#include <sasl/sasl.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kex::keyledger::directory {
namespace {

LDAP* Ld(void* p) { return static_cast<LDAP*>(p); }

// The LDAP library writes to its sockets with write(): a peer that went away
// would raise SIGPIPE and end the whole process. While a guard lives, the
// calling thread blocks SIGPIPE; one raised meanwhile is taken off the
// thread's pending set before the old mask comes back, so it is never
// delivered. (The write itself fails with EPIPE and the call reports it.)
class SigpipeGuard {
 public:
  // Pending is checked before blocking so the destructor can tell a SIGPIPE already waiting, which
  // it must leave alone, from one raised under the guard.
  SigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero{0, 0};
      // A zero timeout makes sigtimedwait a poll: it removes one pending SIGPIPE per call and
      // stops once none is left.
      while (sigtimedwait(&pipe, nullptr, &zero) == SIGPIPE) {
      }
    }
    // The mask is restored only after draining, so unblocking cannot deliver a SIGPIPE raised
    // while the guard lived.
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_{};
  bool was_pending_ = false;
};

timeval ToTimeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

// "what: <server's text for rc> (rc), <diagnostic>".
std::string LdapText(LDAP* ld, std::string_view what, int rc) {
  std::string text = std::string(what) + ": " + ldap_err2string(rc) + " (" + std::to_string(rc) + ")";
  char* diagnostic = nullptr;
  // The diagnostic is the server's extra text for the last result; an empty one is left out, and
  // the library's copy is freed after copying.
  if (ld != nullptr && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS &&
      diagnostic != nullptr) {
    if (*diagnostic != '\0') text += ", " + std::string(diagnostic);
    ldap_memfree(diagnostic);
  }
  return text;
}

Status LdapError(LDAP* ld, std::string_view what, int rc) {
  // Both the client time-out and the server's time-limit result map to TimedOut, so callers can
  // tell slowness from other I/O failures.
  if (rc == LDAP_TIMEOUT || rc == LDAP_TIMELIMIT_EXCEEDED) return Status::TimedOut(LdapText(ld, what, rc));
  return Status::IoError(LdapText(ld, what, rc));
}

struct MessageFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
using Message = std::unique_ptr<LDAPMessage, MessageFree>;

LdapEntry ReadEntry(LDAP* ld, LDAPMessage* e, const std::vector<std::string>& attributes) {
  LdapEntry entry;
  if (char* dn = ldap_get_dn(ld, e)) {
    entry.dn = dn;
    ldap_memfree(dn);
  }
  for (const std::string& name : attributes) {
    berval** values = ldap_get_values_len(ld, e, name.c_str());
    // Attributes the entry lacks are skipped, so Find later returns nullptr for them; values are
    // copied by length because they may be binary, like objectGUID.
    if (values == nullptr) continue;
    std::vector<std::string> out;
    for (berval** v = values; *v != nullptr; ++v) out.emplace_back((*v)->bv_val, (*v)->bv_len);
    ldap_value_free_len(values);
    entry.attributes.emplace_back(name, std::move(out));
  }
  return entry;
}

}  // namespace

// Connecting is watched: the library waits for a TLS handshake without any
// limit, so when the network time-out passes before Open is done the watch
// shuts the socket down, which ends every blocking read on it.
struct LdapConnection::Watch {
  // Registered as the library's connect callback; lc_arg points back at this Watch.
  ldap_conncb callback{};
  std::mutex mu;
  std::condition_variable cv;
  int fd = -1;         // GUARDED_BY(mu): the socket, once connected
  bool done = false;   // GUARDED_BY(mu): Open finished
  bool fired = false;  // GUARDED_BY(mu): the socket was shut down
  std::thread thread;

  void Start(std::chrono::milliseconds limit) {
    thread = std::thread([this, limit] {
      std::unique_lock lock(mu);
      // wait_for returns false only if the limit passes with done still false. The socket is shut
      // down only if OnConnected has recorded it, but fired is set either way, so a socket that
      // connects later is shut down as well.
      if (!cv.wait_for(lock, limit, [this] { return done; })) {
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        fired = true;
      }
    });
  }
  // True when the time-out had shut the socket down.
  bool Finish() {
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
    if (thread.joinable()) thread.join();
    return fired;
  }
};

namespace {

int OnConnected(LDAP*, Sockbuf* sb, LDAPURLDesc*, sockaddr*, ldap_conncb* cb) {
  auto* watch = static_cast<LdapConnection::Watch*>(cb->lc_arg);
  int fd = -1;
  // Runs once the library has a socket. Taking mu orders this against the watch thread; if the
  // time-out already fired, the new socket is shut down at once.
  if (ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &fd) == 1 && fd >= 0) {
    std::lock_guard lock(watch->mu);
    watch->fd = fd;
    if (watch->fired) ::shutdown(fd, SHUT_RDWR);
  }
  return 0;
}

void OnClosing(LDAP*, Sockbuf*, ldap_conncb*) {}

int NoInteraction(LDAP*, unsigned, void*, void* prompts) {
  // Only defaults are accepted: nobody sits at this end to answer.
  for (auto* p = static_cast<sasl_interact_t*>(prompts); p != nullptr && p->id != SASL_CB_LIST_END; ++p) {
    p->result = p->defresult;
    p->len = p->defresult != nullptr ? static_cast<unsigned>(std::char_traits<char>::length(p->defresult)) : 0;
  }
  return LDAP_SUCCESS;
}

}  // namespace

const std::vector<std::string>* LdapEntry::Find(std::string_view name) const {
  for (const auto& [attr, values] : attributes) {
    // Names match case-insensitively, lengths first and then strncasecmp over that length; the
    // first match in stored order wins.
    if (attr.size() == name.size() && strncasecmp(attr.data(), name.data(), name.size()) == 0) return &values;
  }
  return nullptr;
}

std::string LdapEntry::First(std::string_view name) const {
  const std::vector<std::string>* values = Find(name);
  return values != nullptr && !values->empty() ? values->front() : std::string();
}

bool ValidServerText(std::string_view server) {
  if (server.empty() || server.size() > 255) return false;
  // Any colon makes the text an IPv6 address, allowing only hex digits, colons and dots. Otherwise
  // only letters, digits, dots, dashes and underscores pass; the label structure is not checked.
  const bool ipv6 = server.find(':') != std::string_view::npos;
  for (char c : server) {
    const auto u = static_cast<unsigned char>(c);
    const bool ok = ipv6 ? (std::isxdigit(u) != 0 || c == ':' || c == '.')
                         : (std::isalnum(u) != 0 || c == '.' || c == '-' || c == '_');
    if (!ok) return false;
  }
  return true;
}

Result<std::unique_ptr<LdapConnection>> LdapConnection::Open(const ConnectOptions& options) {
  SigpipeGuard no_sigpipe;
  if (!ValidServerText(options.server)) {
    return Status::InvalidArgument("the server name \"" + options.server + "\" is not a host name or address");
  }
  if (options.port < 1 || options.port > 65535) {
    return Status::InvalidArgument("the port " + std::to_string(options.port) + " is out of range");
  }
  const bool ipv6 = options.server.find(':') != std::string::npos;
  const std::string url = std::string(options.tls == TlsMode::kLdaps ? "ldaps://" : "ldap://") +
                          (ipv6 ? "[" + options.server + "]" : options.server) + ":" + std::to_string(options.port);
  LDAP* ld = nullptr;
  int rc = ldap_initialize(&ld, url.c_str());
  if (rc != LDAP_SUCCESS) return LdapError(nullptr, "cannot use " + url, rc);
  // From here conn owns the handle, so every early return below unbinds it through the destructor.
  std::unique_ptr<LdapConnection> conn(new LdapConnection(ld, options));
  conn->watch_ = std::make_unique<Watch>();
  // The callback struct lives inside the Watch, which the connection owns, so the pointer given to
  // the library stays valid as long as the handle.
  conn->watch_->callback = {OnConnected, OnClosing, conn->watch_.get()};

  const int version = LDAP_VERSION3;
  const timeval net = ToTimeval(options.network_timeout);
  const timeval op = ToTimeval(options.operation_timeout);
  // The server's own limit for each request, in whole seconds.
  const int time_limit = static_cast<int>((options.operation_timeout.count() + 999) / 1000);
  // Referrals are off, so searches stay on this server; the && chain stops at the first option the
  // library refuses.
  bool set = ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) == LDAP_OPT_SUCCESS &&
             ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) == LDAP_OPT_SUCCESS &&
             ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &net) == LDAP_OPT_SUCCESS &&
             ldap_set_option(ld, LDAP_OPT_TIMEOUT, &op) == LDAP_OPT_SUCCESS &&
             ldap_set_option(ld, LDAP_OPT_TIMELIMIT, &time_limit) == LDAP_OPT_SUCCESS &&
             ldap_set_option(ld, LDAP_OPT_CONNECT_CB, &conn->watch_->callback) == LDAP_OPT_SUCCESS;
  if (set && options.tls != TlsMode::kPlain) {
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    const int tls12 = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2;
    set = ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) == LDAP_OPT_SUCCESS &&
          ldap_set_option(ld, LDAP_OPT_X_TLS_PROTOCOL_MIN, &tls12) == LDAP_OPT_SUCCESS &&
          (options.ca_file.empty() ||
           ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, options.ca_file.c_str()) == LDAP_OPT_SUCCESS);
    const int is_server = 0;
    // The new TLS context is created after the TLS options are set, so this handle uses those
    // options rather than the library's global context.
    set = set && ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &is_server) == LDAP_OPT_SUCCESS;
  }
  if (!set) return Status::Unsupported("the LDAP library refused the connection options for " + url);

  // The watch starts just before connecting, so one network time-out covers the TCP connect, the
  // ldaps handshake and StartTLS together.
  conn->watch_->Start(options.network_timeout);
  rc = ldap_connect(ld);
  if (rc == LDAP_SUCCESS && options.tls == TlsMode::kStartTls) rc = ldap_start_tls_s(ld, nullptr, nullptr);
  const bool timed_out = conn->watch_->Finish();
  // A fired watch takes precedence over rc, because the library's error after a shut-down socket
  // would not mention the time-out.
  if (timed_out) {
    return Status::TimedOut("no answer from " + url + " within " + std::to_string(options.network_timeout.count()) +
                            " ms");
  }
  if (rc != LDAP_SUCCESS) {
    return LdapError(ld, (options.tls == TlsMode::kStartTls ? "cannot connect with StartTLS to " : "cannot connect to ") + url, rc);
  }
  return conn;
}

LdapConnection::LdapConnection(void* ld, ConnectOptions options) : ld_(ld), options_(std::move(options)) {}

LdapConnection::~LdapConnection() {
  SigpipeGuard no_sigpipe;
  ldap_unbind_ext_s(Ld(ld_), nullptr, nullptr);
}

BindResult LdapConnection::SimpleBind(std::string_view name, std::string_view password, Status* why) {
  SigpipeGuard no_sigpipe;
  // An empty password is refused locally, because a simple bind with one is an unauthenticated
  // bind that a server may accept.
  if (password.empty()) {
    if (why != nullptr) *why = Status::InvalidArgument("an empty password is never sent to the directory");
    return BindResult::kRefused;
  }
  std::string pw(password);
  berval cred{static_cast<ber_len_t>(pw.size()), pw.data()};
  const int rc = ldap_sasl_bind_s(Ld(ld_), std::string(name).c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr,
                                  nullptr);
  std::fill(pw.begin(), pw.end(), '\0');
  if (rc == LDAP_SUCCESS) return BindResult::kBound;
  if (why != nullptr) *why = LdapError(Ld(ld_), "bind as \"" + std::string(name) + "\"", rc);
  // Codes meaning the server judged the name or the credentials give kRefused; anything else, such
  // as a lost connection or a time-out, gives kFailed.
  switch (rc) {
    case LDAP_INVALID_CREDENTIALS:
    case LDAP_INVALID_DN_SYNTAX:
    case LDAP_INAPPROPRIATE_AUTH:
    case LDAP_UNWILLING_TO_PERFORM:
    case LDAP_INSUFFICIENT_ACCESS:
    case LDAP_CONSTRAINT_VIOLATION:
      return BindResult::kRefused;
    default:
      return BindResult::kFailed;
  }
}

BindResult LdapConnection::CurrentCredentialsBind(Status* why) {
  SigpipeGuard no_sigpipe;
  // GSSAPI runs with quiet SASL and NoInteraction supplying defaults, so the bind never waits for
  // input.
  const int rc = ldap_sasl_interactive_bind_s(Ld(ld_), nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                              NoInteraction, nullptr);
  if (rc == LDAP_SUCCESS) return BindResult::kBound;
  if (why != nullptr) {
    *why = Status::Unsupported(LdapText(Ld(ld_), "binding with the current credentials (Kerberos) failed", rc) +
                               "; it needs a Kerberos ticket on this machine and a server that accepts GSSAPI");
  }
  return rc == LDAP_INVALID_CREDENTIALS ? BindResult::kRefused : BindResult::kFailed;
}

Status LdapConnection::Search(const SearchRequest& request, const std::function<Status(const LdapEntry&)>& on_entry) {
  SigpipeGuard no_sigpipe;
  std::string cookie;
  do {
    Status s = PageOfSearch(request, &cookie, on_entry);
    if (!s.ok()) return s;
  } while (!cookie.empty());
  return Status::Ok();
}

Status LdapConnection::PageOfSearch(const SearchRequest& request, std::string* cookie,
                                    const std::function<Status(const LdapEntry&)>& on_entry) {
  LDAP* ld = Ld(ld_);
  const std::string what = "search under \"" + request.base + "\" for " + request.filter;
  LDAPControl* page = nullptr;
  berval cookie_val{static_cast<ber_len_t>(cookie->size()), cookie->data()};
  // The page control is marked critical, so a server that cannot page fails the search instead of
  // ignoring the control.
  int rc = ldap_create_page_control(ld, static_cast<ber_int_t>(request.page_size),
                                    cookie->empty() ? nullptr : &cookie_val, 1, &page);
  if (rc != LDAP_SUCCESS) return LdapError(ld, what, rc);
  LDAPControl* controls[] = {page, nullptr};

  std::vector<char*> attrs;
  for (const std::string& a : request.attributes) attrs.push_back(const_cast<char*>(a.c_str()));
  attrs.push_back(nullptr);
  timeval timeout = ToTimeval(options_.operation_timeout);

  LDAPMessage* raw = nullptr;
  rc = ldap_search_ext_s(ld, request.base.c_str(), request.subtree ? LDAP_SCOPE_SUBTREE : LDAP_SCOPE_BASE,
                         request.filter.c_str(), attrs.data(), 0, controls, nullptr, &timeout, LDAP_NO_LIMIT, &raw);
  // The control is freed right after the call whatever the outcome; result takes ownership of the
  // message, so every return below frees it.
  ldap_control_free(page);
  Message result(raw);
  // A failed search may still carry entries; none of them count.
  if (rc != LDAP_SUCCESS) return LdapError(ld, what, rc);

  // Entries go to the callback one at a time, in the order received, before the result code is
  // checked.
  for (LDAPMessage* e = ldap_first_entry(ld, result.get()); e != nullptr; e = ldap_next_entry(ld, e)) {
    Status s = on_entry(ReadEntry(ld, e, request.attributes));
    if (!s.ok()) return s;
  }

  int result_code = LDAP_SUCCESS;
  LDAPControl** returned = nullptr;
  rc = ldap_parse_result(ld, result.get(), &result_code, nullptr, nullptr, nullptr, &returned, 0);
  if (rc != LDAP_SUCCESS) return LdapError(ld, what, rc);
  // A server error such as a size or time limit becomes the search's status even though this
  // page's entries were already delivered.
  if (result_code != LDAP_SUCCESS) {
    if (returned != nullptr) ldap_controls_free(returned);
    return LdapError(ld, what, result_code);
  }
  // Cleared before the response is read, so a missing or unparsable paging control, or an empty
  // cookie, ends the loop in Search.
  cookie->clear();
  if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
    ber_int_t estimate = 0;
    berval next{};
    if (ldap_parse_pageresponse_control(ld, response, &estimate, &next) == LDAP_SUCCESS && next.bv_val != nullptr) {
      cookie->assign(next.bv_val, next.bv_len);
      ber_memfree(next.bv_val);
    }
  }
  // No paging answer: the server sent everything at once.
  if (returned != nullptr) ldap_controls_free(returned);
  return Status::Ok();
}

Result<LdapEntry> LdapConnection::RootDse(const std::vector<std::string>& attributes) {
  SigpipeGuard no_sigpipe;
  LDAP* ld = Ld(ld_);
  std::vector<char*> attrs;
  for (const std::string& a : attributes) attrs.push_back(const_cast<char*>(a.c_str()));
  attrs.push_back(nullptr);
  timeval timeout = ToTimeval(options_.operation_timeout);
  LDAPMessage* raw = nullptr;
  // Empty base, base scope and a match-all filter select the root DSE; unlike Search, no paging
  // control is sent and the size limit is 0.
  const int rc = ldap_search_ext_s(ld, "", LDAP_SCOPE_BASE, "(objectClass=*)", attrs.data(), 0, nullptr, nullptr,
                                   &timeout, 0, &raw);
  Message result(raw);
  if (rc != LDAP_SUCCESS) return LdapError(ld, "reading the root DSE", rc);
  LDAPMessage* e = ldap_first_entry(ld, result.get());
  // A successful search that returns no entry is reported as NotFound rather than as an I/O error.
  if (e == nullptr) return Status::NotFound("the server returned no root DSE");
  return ReadEntry(ld, e, attributes);
}

}  // namespace kex::keyledger::directory
