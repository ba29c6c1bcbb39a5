#include "common/crypto/openssl_error.h"

#include <openssl/err.h>

namespace kex::crypto::internal {

std::string OpenSslError(std::string_view prefix, std::string_view what) {
  std::string msg(prefix);
  msg += ": ";
  msg += what;
  const unsigned long err = ERR_get_error();  // NOLINT(runtime/int): OpenSSL's type
  if (err != 0) {
    char buf[256];
    ERR_error_string_n(err, buf, sizeof(buf));
    msg += ": ";
    msg += buf;
  }
  ERR_clear_error();
  return msg;
}

}  // namespace kex::crypto::internal
