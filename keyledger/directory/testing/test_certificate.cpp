/*
 * Creates the TLS material for one test run: two P-256 keys, a self-signed CA certificate (serial
 * 1) and a "localhost" server certificate (serial 2) signed with the CA key, then writes all three
 * as PEM files. MakeCert builds and signs each certificate, AddExtension attaches one X.509v3
 * extension, and WritePem writes either a certificate or a key. The CA must be made first, because
 * the server certificate takes its issuer name from it. The unique_ptr deleters release every
 * OpenSSL object and file on each early return.
 */
#include "keyledger/directory/testing/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>

namespace kex::keyledger::directory::testing {
namespace {

// Deleters let std::unique_ptr free keys and certificates and close files on every return path,
// failures included.
struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
struct FileClose { void operator()(FILE* f) const { std::fclose(f); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Null when key generation fails; MakeTestCertificates checks for it.
Key NewKey() { return Key(EVP_EC_gen("P-256")); }

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // With no configuration database, each value string must be complete in itself.
  X509V3_set_ctx_nodb(&ctx);
  // The issuer and subject certificates are given to the context so extensions that refer to
  // either can be built.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // Index -1 appends the extension; X509_add_ext keeps its own copy, so `ext` is freed whether or
  // not adding worked.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `subject_cn` with `key`, signed by `issuer_key` (and
// named after `issuer`, or self-signed when null).
Cert MakeCert(const char* subject_cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, long serial, bool ca) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  // Version numbers count from zero, so 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from one hour ago, so small clock differences between processes don't make a fresh
  // certificate "not yet valid", until 24 hours from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject_cn), -1, -1, 0);
  // With no issuer the certificate names itself as issuer, making it self-signed.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  const bool ext_ok =
      ca ? AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
               AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
         : AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
               AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
               AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  // X509_sign returns the signature length, so 0 means failure.
  if (!ext_ok || X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

// Writes the certificate when `cert` is non-null, otherwise the key, unencrypted (no cipher, no
// passphrase).
Status WritePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  // Mode "w" truncates any file already at `path`.
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "w"));
  if (!f) return Status::IoError("cannot write " + path.string());
  const bool ok = cert != nullptr ? PEM_write_X509(f.get(), cert) == 1
                                  : PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  return ok ? Status::Ok() : Status::IoError("cannot write PEM to " + path.string());
}

}  // namespace

Result<TestCertificateFiles> MakeTestCertificates(const std::filesystem::path& dir) {
  Key ca_key = NewKey();
  Key server_key = NewKey();
  if (!ca_key || !server_key) return Status::Unsupported("cannot make P-256 keys");
  Cert ca = MakeCert("Kex Test CA", ca_key.get(), nullptr, ca_key.get(), 1, true);
  if (!ca) return Status::Unsupported("cannot make the test CA certificate");
  Cert server = MakeCert("localhost", server_key.get(), ca.get(), ca_key.get(), 2, false);
  if (!server) return Status::Unsupported("cannot make the test server certificate");
  TestCertificateFiles files{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  // All three writes run while the initializer list is built, before any status is checked, so the
  // first failure is returned even though later files may already be written.
  for (Status s : {WritePem(files.ca, ca.get(), nullptr), WritePem(files.certificate, server.get(), nullptr),
                   WritePem(files.key, nullptr, server_key.get())}) {
    if (!s.ok()) return s;
  }
  return files;
}

}  // namespace kex::keyledger::directory::testing
