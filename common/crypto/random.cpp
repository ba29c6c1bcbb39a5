#include "common/crypto/random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "common/crypto/openssl_error.h"

namespace kex::crypto {

void InitializeCrypto() {
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  // The generator's own set-up also registers clean-up work.
  unsigned char warm[1];
  (void)RAND_bytes(warm, sizeof warm);
}

Status RandomBytes(std::span<std::uint8_t> out) {
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t piece = std::min<std::size_t>(out.size() - done, INT_MAX);
    if (RAND_bytes(out.data() + done, static_cast<int>(piece)) != 1) {
      return Status::Unsupported(internal::OpenSslError("random", "no random bytes"));
    }
    done += piece;
  }
  return Status::Ok();
}

}  // namespace kex::crypto
