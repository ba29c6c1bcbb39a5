#include "common/crypto/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "common/crypto/openssl_error.h"

namespace kex::crypto {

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
