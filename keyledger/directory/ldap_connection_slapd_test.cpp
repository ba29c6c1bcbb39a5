// LdapConnection against a real slapd: the ways of binding, paging and the
// server's limits.
#include "keyledger/directory/ldap_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "keyledger/directory/testing/slapd_server.h"
#include "keyledger/directory/testing/test_directory.h"

namespace kex::keyledger::directory {
namespace {

using namespace std::chrono_literals;
using testing::SlapdServer;

// Shares one slapd across the suite, started once with 1200 users in the group Operators. With
// page size 500, a full search needs pages of 500, 500 and 200.
class LdapConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without slapd, no server is started and server_ stays null.
    if (!testing::SlapdInstalled()) return;
    testing::TestDirectory dir;
    dir.groups.push_back({"Operators", testing::TestGuid(1)});
    for (int i = 0; i < 1200; ++i) {
      dir.users.push_back({"op" + std::to_string(i), "op" + std::to_string(i), testing::TestGuid(100 + i),
                           "pw-" + std::to_string(i), false, {"Operators"}});
    }
    Result<std::unique_ptr<SlapdServer>> s = SlapdServer::Start(testing::DirectoryLdif(dir));
    ASSERT_TRUE(s.ok()) << s.status().ToString();
    // The server is kept as a raw static pointer taken from the unique_ptr and deleted in
    // TearDownTestSuite. SetUp fails any test that finds it null.
    server_ = std::move(s.value()).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    KEX_REQUIRE_SLAPD();
    ASSERT_NE(server_, nullptr);
  }

  // Connects to the loopback address: the LDAPS port for kLdaps, and the plain LDAP port
  // otherwise, where StartTLS begins. The server's test CA is trusted, and the time-outs are short
  // so a hung step fails quickly.
  static ConnectOptions Options(TlsMode tls) {
    ConnectOptions o;
    o.server = "127.0.0.1";
    o.port = tls == TlsMode::kLdaps ? server_->ldaps_port() : server_->ldap_port();
    o.tls = tls;
    o.ca_file = server_->certificates().ca.string();
    o.network_timeout = 3s;
    o.operation_timeout = 10s;
    return o;
  }

  static SlapdServer* server_;
};
SlapdServer* LdapConnectionTest::server_ = nullptr;

// Each case sets its own TLS mode, server text and CA, and binds only if Open succeeded. For cases
// expected not to open, the bind result kFailed is never checked, because the loop continues
// first.
TEST_F(LdapConnectionTest, BindsOnlyWhereItShould) {
  struct Case {
    const char* name;
    TlsMode tls;
    std::string server;
    bool with_ca;
    std::string dn;
    std::string password;
    bool opens;
    BindResult bind;
  } cases[] = {
      {"StartTLS", TlsMode::kStartTls, "127.0.0.1", true, std::string(testing::kServiceDn), "svc-pass", true,
       BindResult::kBound},
      {"LDAPS", TlsMode::kLdaps, "127.0.0.1", true, std::string(testing::kServiceDn), "svc-pass", true,
       BindResult::kBound},
      {"plain, chosen", TlsMode::kPlain, "127.0.0.1", false, std::string(testing::kServiceDn), "svc-pass", true,
       BindResult::kBound},
      {"wrong password", TlsMode::kStartTls, "127.0.0.1", true, std::string(testing::kServiceDn), "nope", true,
       BindResult::kRefused},
      {"empty password is never sent", TlsMode::kStartTls, "127.0.0.1", true, std::string(testing::kServiceDn), "",
       true, BindResult::kRefused},
      {"user", TlsMode::kStartTls, "127.0.0.1", true, testing::UserDn("op7"), "pw-7", true, BindResult::kBound},
      {"StartTLS without trusting the CA", TlsMode::kStartTls, "127.0.0.1", false, "", "", false, BindResult::kFailed},
      {"LDAPS without trusting the CA", TlsMode::kLdaps, "127.0.0.1", false, "", "", false, BindResult::kFailed},
      {"server text with a path", TlsMode::kStartTls, "127.0.0.1/x", true, "", "", false, BindResult::kFailed},
      {"empty server", TlsMode::kStartTls, "", true, "", "", false, BindResult::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectOptions o = Options(c.tls);
    o.server = c.server;
    // A CA file that does not exist means the server's CA is not trusted, so both TLS modes must
    // fail already in Open.
    if (!c.with_ca) o.ca_file = "/nonexistent/ca.pem";
    // Plain mode uses no TLS, so the CA file is emptied.
    if (c.tls == TlsMode::kPlain) o.ca_file.clear();
    Result<std::unique_ptr<LdapConnection>> conn = LdapConnection::Open(o);
    // An unexpected Open result ends the whole test, and SCOPED_TRACE names the case that caused
    // it.
    ASSERT_EQ(conn.ok(), c.opens) << (conn.ok() ? "opened" : conn.status().ToString());
    if (!conn.ok()) continue;
    Status why;
    // The empty-password case expects kRefused, not the kBound an anonymous bind would give.
    EXPECT_EQ((*conn)->SimpleBind(c.dn, c.password, &why), c.bind) << why.ToString();
  }
}

TEST_F(LdapConnectionTest, PagesThroughMoreUsersThanOnePage) {
  Result<std::unique_ptr<LdapConnection>> conn = LdapConnection::Open(Options(TlsMode::kStartTls));
  ASSERT_TRUE(conn.ok()) << conn.status().ToString();
  ASSERT_EQ((*conn)->SimpleBind(testing::kServiceDn, testing::kServicePassword, nullptr), BindResult::kBound);
  int count = 0;
  Status s = (*conn)->Search({std::string(testing::kUsersBase), "(objectClass=user)", {"sAMAccountName"}, true, 500},
                             [&](const LdapEntry& e) {
                               // The lower-case name is looked up although "sAMAccountName" was
                               // requested, which exercises the case-insensitive match of First.
                               EXPECT_FALSE(e.First("samaccountname").empty()) << e.dn;
                               ++count;
                               return Status::Ok();
                             });
  ASSERT_TRUE(s.ok()) << s.ToString();
  // 1200 is every user added in SetUpTestSuite, so this count shows that all three pages were
  // read.
  EXPECT_EQ(count, 1200);
}

TEST_F(LdapConnectionTest, AServerLimitFailsTheSearch) {
  Result<std::unique_ptr<LdapConnection>> conn = LdapConnection::Open(Options(TlsMode::kStartTls));
  ASSERT_TRUE(conn.ok()) << conn.status().ToString();
  // The test expects the server's limit for this account to end the search with an error, however
  // many entries on_entry had already seen.
  ASSERT_EQ((*conn)->SimpleBind(testing::kLimitedServiceDn, testing::kServicePassword, nullptr), BindResult::kBound);
  int count = 0;
  Status s = (*conn)->Search({std::string(testing::kUsersBase), "(objectClass=user)", {"cn"}, true, 500},
                             [&](const LdapEntry&) {
                               ++count;
                               return Status::Ok();
                             });
  EXPECT_FALSE(s.ok()) << "a cut list must not pass for the whole directory (" << count << " entries)";
}

TEST_F(LdapConnectionTest, AnonymousReadsNothing) {
  Result<std::unique_ptr<LdapConnection>> conn = LdapConnection::Open(Options(TlsMode::kStartTls));
  ASSERT_TRUE(conn.ok()) << conn.status().ToString();
  // There is no bind, so the search runs anonymously and must deliver no entry. Its status is
  // ignored: either an error or an empty success passes.
  int count = 0;
  Status s = (*conn)->Search({std::string(testing::kUsersBase), "(objectClass=user)", {"cn"}, true, 500},
                             [&](const LdapEntry&) {
                               ++count;
                               return Status::Ok();
                             });
  EXPECT_EQ(count, 0);
  (void)s;
}

TEST_F(LdapConnectionTest, CurrentCredentialsWithoutKerberosFailsClearly) {
  Result<std::unique_ptr<LdapConnection>> conn = LdapConnection::Open(Options(TlsMode::kStartTls));
  ASSERT_TRUE(conn.ok()) << conn.status().ToString();
  Status why;
  EXPECT_NE((*conn)->CurrentCredentialsBind(&why), BindResult::kBound);
  // The failed bind must leave a reason in `why` that names Kerberos.
  EXPECT_NE(why.message().find("Kerberos"), std::string::npos) << why.ToString();
}

// A listener that accepts and never answers: every step is bounded.
TEST_F(LdapConnectionTest, ASilentServerTimesOut) {
  // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. Connections
  // are queued by listen, but nothing is ever read or answered.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // For StartTLS, Open waits for an answer to the StartTLS request; for LDAPS, it waits for the
  // handshake. Both must give up under the 1s limits.
  for (TlsMode tls : {TlsMode::kStartTls, TlsMode::kLdaps}) {
    SCOPED_TRACE(static_cast<int>(tls));
    ConnectOptions o = Options(tls);
    o.port = ntohs(addr.sin_port);
    o.network_timeout = 1s;
    o.operation_timeout = 1s;
    const auto start = std::chrono::steady_clock::now();
    Result<std::unique_ptr<LdapConnection>> conn = LdapConnection::Open(o);
    EXPECT_FALSE(conn.ok());
    // 5s leaves room above the 1s limits for scheduling, yet still catches a wait with no bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  ::close(fd);
}

}  // namespace
}  // namespace kex::keyledger::directory
