// Test support: a certificate authority and a server certificate for
// 127.0.0.1 and "localhost", made with OpenSSL for one test run (P-256 keys,
// valid for a day). Written as PEM files: ca.pem, server.pem, server.key.
#pragma once

#include <filesystem>

#include "platform/status.h"

namespace kex::keyledger::directory::testing {

struct TestCertificateFiles {
  std::filesystem::path ca;           // the CA certificate clients trust
  std::filesystem::path certificate;  // the server's certificate
  std::filesystem::path key;          // the server's private key (PKCS#8)
};

// Makes the three files in `dir` (which must exist).
Result<TestCertificateFiles> MakeTestCertificates(const std::filesystem::path& dir);

}  // namespace kex::keyledger::directory::testing
