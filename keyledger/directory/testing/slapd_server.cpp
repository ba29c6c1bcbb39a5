/*
 * Runs a private slapd for tests. Start makes a temporary directory holding certificates, a config
 * and the LDIF, loads the LDIF offline with slapadd, then launches slapd on two loopback ports and
 * polls until both accept connections. Both child processes go through Spawn, which appends their
 * output to a log in that directory and has them sent SIGTERM if this process dies. Administer
 * opens a fresh connection bound as the root DN for each Modify, Add, Delete and Rename. Stop
 * sends SIGTERM and falls back to SIGKILL after 10 seconds. Restart relaunches on the same ports.
 * The destructor stops the server and removes the directory.
 */
#include "keyledger/directory/testing/slapd_server.h"
#include "keyledger/directory/testing/test_directory.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ldap.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kex::keyledger::directory::testing {
namespace {

using namespace std::chrono_literals;

// A loopback port nobody listens on right now.
int FreePort() {
  // Binding to port 0 lets the kernel pick an unused port, which getsockname reads back; any
  // failure returns 0. The socket is closed before slapd binds the port, so Start tries new ports
  // when a launch fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // A successful connect means something listens on the port; the socket is closed at once.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

// Starts `argv` with stdout and stderr appended to `log`: the child's pid,
// or -1. The child gets SIGTERM when the test process ends.
pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  std::vector<char*> args;
  // The pointers point into argv's strings, which stay alive through fork and execv.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal will come, so the child quits
    // instead.
    if (::getppid() != parent) ::_exit(127);
    // Output goes to the log so that failures can quote it. If the log cannot be opened, the child
    // keeps the streams it inherited.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A death by signal maps to 128 plus its number; for example, SIGKILL (9) gives 137. A failed
  // waitpid gives -1. Callers treat anything but 0 as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Config(const std::filesystem::path& dir, const TestCertificateFiles& certs) {
  // The limited service DN is capped at 100 entries per search, soft, hard and paged total alike.
  // userPassword serves only for binding. Every other attribute is readable by any bound user and
  // by no anonymous one.
  std::ostringstream c;
  c << "include /etc/ldap/schema/core.schema\n"
    << "include " << KEX_SLAPD_SCHEMA_DIR << "/kex_test.schema\n"
    << "modulepath /usr/lib/ldap\n"
    << "moduleload back_mdb\n"
    << "pidfile " << (dir / "slapd.pid").string() << "\n"
    << "argsfile " << (dir / "slapd.args").string() << "\n"
    << "TLSCACertificateFile " << certs.ca.string() << "\n"
    << "TLSCertificateFile " << certs.certificate.string() << "\n"
    << "TLSCertificateKeyFile " << certs.key.string() << "\n"
    << "database mdb\n"
    << "sizelimit unlimited\n"
    << "maxsize 1073741824\n"
    << "suffix \"" << kSuffix << "\"\n"
    << "rootdn \"" << kRootDn << "\"\n"
    << "rootpw " << kRootPassword << "\n"
    << "directory " << (dir / "db").string() << "\n"
    << "index objectClass,sAMAccountName,objectGUID,memberOf,member eq\n"
    << "limits dn.exact=\"" << kLimitedServiceDn << "\" size.soft=100 size.hard=100 size.prtotal=100\n"
    << "access to attrs=userPassword\n  by anonymous auth\n  by * none\n"
    << "access to *\n  by users read\n  by * none\n";
  return c.str();
}

std::vector<LDAPMod*> ToMods(const std::vector<LdapChange>& changes, std::vector<LDAPMod>& mods,
                             std::vector<std::vector<berval>>& values, std::vector<std::vector<berval*>>& ptrs) {
  // Sized once, before any address is taken, so the pointers stored in ptrs, mods and out stay
  // valid for the call.
  mods.resize(changes.size());
  values.resize(changes.size());
  ptrs.resize(changes.size());
  std::vector<LDAPMod*> out;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const LdapChange& ch = changes[i];
    for (const std::string& v : ch.values) {
      // Each berval points into the change's own string, so changes must outlive the LDAP call.
      values[i].push_back(berval{static_cast<ber_len_t>(v.size()), const_cast<char*>(v.data())});
    }
    for (berval& b : values[i]) ptrs[i].push_back(&b);
    ptrs[i].push_back(nullptr);
    LDAPMod& m = mods[i];
    m.mod_op = LDAP_MOD_BVALUES | (ch.op == LdapChange::Op::kAdd       ? LDAP_MOD_ADD
                                   : ch.op == LdapChange::Op::kReplace ? LDAP_MOD_REPLACE
                                                                        : LDAP_MOD_DELETE);
    m.mod_type = const_cast<char*>(ch.attribute.c_str());
    // An empty value list gives a null pointer; for a delete, that removes the whole attribute.
    m.mod_bvalues = ch.values.empty() ? nullptr : ptrs[i].data();
    out.push_back(&m);
  }
  // libldap reads the modification list up to this null entry.
  out.push_back(nullptr);
  return out;
}

}  // namespace

bool RunningInCi() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string v(ci);
  // An empty value, "0" and "false" count as not running in CI; any other value counts as CI.
  return !v.empty() && v != "0" && v != "false";
}

std::filesystem::path SlapdDirectory() {
  const char* dir = std::getenv("KEX_SLAPD_DIR");
  // An empty KEX_SLAPD_DIR is treated like an unset one.
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path("/usr/sbin");
}

bool SlapdInstalled() {
  return ::access((SlapdDirectory() / "slapd").c_str(), X_OK) == 0 &&
         ::access((SlapdDirectory() / "slapadd").c_str(), X_OK) == 0;
}

Result<std::unique_ptr<SlapdServer>> SlapdServer::Start(const std::string& ldif) {
  std::unique_ptr<SlapdServer> server(new SlapdServer());
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kex-slapd-XXXXXX";
  // mkdtemp rewrites XXXXXX in place, so pattern now names the created directory.
  if (::mkdtemp(pattern.data()) == nullptr) return Status::FromErrno("mkdtemp " + pattern, errno);
  server->dir_ = pattern;
  std::filesystem::create_directory(server->dir_ / "db");
  Result<TestCertificateFiles> certs = MakeTestCertificates(server->dir_);
  if (!certs.ok()) return certs.status();
  server->certs_ = *certs;
  std::ofstream(server->dir_ / "slapd.conf") << Config(server->dir_, server->certs_);
  std::ofstream(server->dir_ / "data.ldif") << ldif;

  const std::filesystem::path log = server->dir_ / "slapadd.log";
  // slapadd writes data.ldif straight into the database with the same config before any server
  // runs. -q skips some consistency checks.
  const pid_t add = Spawn({(SlapdDirectory() / "slapadd").string(), "-f", (server->dir_ / "slapd.conf").string(), "-q",
                           "-l", (server->dir_ / "data.ldif").string()},
                          log);
  if (add < 0 || WaitExit(add) != 0) return Status::IoError("slapadd failed: " + ReadFile(log));

  Status last;
  // Up to five launches, each with a fresh pair of ports. The last failure is returned.
  for (int attempt = 0; attempt < 5; ++attempt) {
    server->ldap_port_ = FreePort();
    server->ldaps_port_ = FreePort();
    last = server->Launch();
    if (last.ok()) return server;
  }
  return last;
}

Status SlapdServer::Launch() {
  const std::filesystem::path log = dir_ / "slapd.log";
  const std::string urls = "ldap://127.0.0.1:" + std::to_string(ldap_port_) + "/ ldaps://127.0.0.1:" +
                           std::to_string(ldaps_port_) + "/";
  // -d 0 keeps slapd in the foreground, so pid_ is the server itself and Stop can signal and reap
  // it.
  pid_ = Spawn({(SlapdDirectory() / "slapd").string(), "-f", (dir_ / "slapd.conf").string(), "-h", urls, "-d", "0"},
               log);
  if (pid_ < 0) return Status::FromErrno("fork", errno);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // An early exit, for example when a port is already taken, ends this attempt at once with the
    // log text.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return Status::IoError("slapd ended at start: " + ReadFile(log));
    }
    // Polls every 20 ms for up to 10 s until both ports accept connections.
    if (Accepts(ldap_port_) && Accepts(ldaps_port_)) return Status::Ok();
    std::this_thread::sleep_for(20ms);
  }
  // Stops the unresponsive server, so a retry does not leave a second slapd running.
  Stop();
  return Status::TimedOut("slapd did not open its ports: " + ReadFile(log));
}

SlapdServer::~SlapdServer() {
  Stop();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void SlapdServer::Stop() {
  // A pid_ of 0 or below means nothing is running, so a repeated Stop, or a Stop after a failed
  // Launch, does nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    // After 10 seconds, SIGKILL and a blocking waitpid make sure the child is reaped.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  pid_ = -1;
}

Status SlapdServer::Restart() {
  // Launch reuses ldap_port_ and ldaps_port_, so clients keep their URLs across the restart.
  Stop();
  return Launch();
}

Status SlapdServer::Administer(const std::function<int(void* ld)>& op, std::string_view what) {
  LDAP* ld = nullptr;
  const std::string url = "ldap://127.0.0.1:" + std::to_string(ldap_port_);
  if (ldap_initialize(&ld, url.c_str()) != LDAP_SUCCESS) return Status::IoError("ldap_initialize");
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  berval cred{static_cast<ber_len_t>(kRootPassword.size()), const_cast<char*>(kRootPassword.data())};
  // Simple bind as the root DN. op runs only if the bind succeeded, and either its code or the
  // bind's code decides the Status.
  int rc = ldap_sasl_bind_s(ld, std::string(kRootDn).c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  if (rc == LDAP_SUCCESS) rc = op(ld);
  // Always unbinds, which also frees ld, whatever the outcome.
  ldap_unbind_ext_s(ld, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) return Status::IoError(std::string(what) + ": " + ldap_err2string(rc));
  return Status::Ok();
}

Status SlapdServer::Modify(std::string_view dn, const std::vector<LdapChange>& changes) {
  return Administer(
      [&](void* ld) {
        std::vector<LDAPMod> mods;
        std::vector<std::vector<berval>> values;
        std::vector<std::vector<berval*>> ptrs;
        // list points into mods, values and ptrs, which live until the lambda returns after
        // ldap_modify_ext_s.
        std::vector<LDAPMod*> list = ToMods(changes, mods, values, ptrs);
        return ldap_modify_ext_s(static_cast<LDAP*>(ld), std::string(dn).c_str(), list.data(), nullptr, nullptr);
      },
      "modify " + std::string(dn));
}

Status SlapdServer::Add(std::string_view dn, const std::vector<LdapChange>& attributes) {
  return Administer(
      [&](void* ld) {
        std::vector<LDAPMod> mods;
        std::vector<std::vector<berval>> values;
        std::vector<std::vector<berval*>> ptrs;
        std::vector<LDAPMod*> list = ToMods(attributes, mods, values, ptrs);
        return ldap_add_ext_s(static_cast<LDAP*>(ld), std::string(dn).c_str(), list.data(), nullptr, nullptr);
      },
      "add " + std::string(dn));
}

Status SlapdServer::Delete(std::string_view dn) {
  return Administer(
      [&](void* ld) { return ldap_delete_ext_s(static_cast<LDAP*>(ld), std::string(dn).c_str(), nullptr, nullptr); },
      "delete " + std::string(dn));
}

Status SlapdServer::Rename(std::string_view dn, std::string_view new_rdn) {
  return Administer(
      [&](void* ld) {
        // deleteoldrdn = 1 drops the old RDN value from the entry. A null new superior keeps the
        // entry under the same parent.
        return ldap_rename_s(static_cast<LDAP*>(ld), std::string(dn).c_str(), std::string(new_rdn).c_str(), nullptr,
                             1, nullptr, nullptr);
      },
      "rename " + std::string(dn));
}

}  // namespace kex::keyledger::directory::testing
