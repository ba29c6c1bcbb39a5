// Test support: an OpenLDAP slapd of the test's own.
//
// Start() writes a configuration into a fresh temporary folder (mdb database,
// core schema plus kex_test.schema, certificates made for the run, no size
// limit except for the limited service account), loads the LDIF with slapadd
// and starts slapd in the foreground on two free loopback ports: plain LDAP
// (StartTLS offered) and LDAPS. The server is a child of the test process
// (and dies with it); the destructor stops it and removes the folder. No
// system configuration, port or service is touched.
//
// Modify/Add/Delete change the running directory as its administrator, for
// tests of incremental passes.
//
// Thread-safety: none; one test thread drives it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/directory/testing/test_certificate.h"
#include "platform/status.h"

namespace kex::keyledger::directory::testing {

// True when `CI` names a CI run; tests then fail where they would skip.
bool RunningInCi();
// Where slapd and slapadd are ($KEX_SLAPD_DIR or /usr/sbin).
std::filesystem::path SlapdDirectory();
bool SlapdInstalled();

// Skips the test when slapd is missing; fails it in a CI run.
#define KEX_REQUIRE_SLAPD()                                                                          \
  do {                                                                                               \
    if (!::kex::keyledger::directory::testing::SlapdInstalled()) {                                   \
      if (::kex::keyledger::directory::testing::RunningInCi()) {                                     \
        FAIL() << "slapd is not installed (scripts/deps.sh installs it)";                            \
      }                                                                                              \
      GTEST_SKIP() << "slapd is not installed";                                                      \
    }                                                                                                \
  } while (0)

struct LdapChange {
  enum class Op { kAdd, kReplace, kDelete };
  Op op = Op::kReplace;
  std::string attribute;
  std::vector<std::string> values;  // bytes; empty with kDelete removes the attribute
};

class SlapdServer {
 public:
  static Result<std::unique_ptr<SlapdServer>> Start(const std::string& ldif);
  ~SlapdServer();
  SlapdServer(const SlapdServer&) = delete;
  SlapdServer& operator=(const SlapdServer&) = delete;

  int ldap_port() const { return ldap_port_; }
  int ldaps_port() const { return ldaps_port_; }
  const TestCertificateFiles& certificates() const { return certs_; }
  pid_t pid() const { return pid_; }

  // Stops the server (SIGTERM, then waits); Restart starts it again on the
  // same ports with the same data.
  void Stop();
  Status Restart();

  Status Modify(std::string_view dn, const std::vector<LdapChange>& changes);
  Status Add(std::string_view dn, const std::vector<LdapChange>& attributes);
  Status Delete(std::string_view dn);
  Status Rename(std::string_view dn, std::string_view new_rdn);

 private:
  SlapdServer() = default;
  Status Launch();
  Status Administer(const std::function<int(void* ld)>& op, std::string_view what);

  std::filesystem::path dir_;
  TestCertificateFiles certs_;
  int ldap_port_ = 0;
  int ldaps_port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kex::keyledger::directory::testing
