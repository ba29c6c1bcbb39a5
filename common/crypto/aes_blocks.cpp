#include "common/crypto/aes_blocks.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "common/crypto/openssl_error.h"

namespace kex::crypto::internal {

namespace {

// EVP calls take an int length; longer inputs go through in pieces of this
// many bytes (a multiple of the block size).
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
constexpr std::size_t kBlockSize = 16;

// True when [a, a+n) and [b, b+n) share a byte but do not start together.
bool PartiallyOverlap(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  auto x = reinterpret_cast<std::uintptr_t>(a);
  auto y = reinterpret_cast<std::uintptr_t>(b);
  return n != 0 && x != y && x < y + n && y < x + n;
}

}  // namespace

Status CheckAesBuffers(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (in.size() % kBlockSize != 0) {
    return Status::InvalidArgument("AES: input of " + std::to_string(in.size()) +
                                   " bytes is not a multiple of 16");
  }
  if (out.size() < in.size()) {
    return Status::InvalidArgument("AES: output of " + std::to_string(out.size()) +
                                   " bytes is shorter than the input of " + std::to_string(in.size()));
  }
  if (PartiallyOverlap(in.data(), out.data(), in.size())) {
    return Status::InvalidArgument("AES: input and output overlap");
  }
  return Status::Ok();
}

Status RunAesBlocks(evp_cipher_ctx_st* ctx, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  for (std::size_t done = 0; done < in.size();) {
    const std::size_t piece = std::min(kMaxPiece, in.size() - done);
    int written = 0;
    if (EVP_CipherUpdate(ctx, out.data() + done, &written, in.data() + done, static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece) {
      return Status::Unsupported(OpenSslError("AES", "the cipher failed"));
    }
    done += piece;
  }
  return Status::Ok();
}

}  // namespace kex::crypto::internal
