// ClientKey: a client's side of secure mode. The client makes a key pair,
// sends blob() after its ID and password at login (payload offset
// 2 x stride), seals its request payloads to the server's blob from the
// login reply, and opens the reply payloads the server sealed to blob().
//
// Thread-safety: an immutable value; use it from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/crypto/sealed_box.h"
#include "common/kwcrypto/key_blob.h"
#include "platform/status.h"

namespace kex::kwcrypto {

class ClientKey {
 public:
  // A new key pair. Unsupported when no pair can be made.
  static Result<ClientKey> Create();

  // The public key blob to send at login.
  const KeyBlob& blob() const { return blob_; }

  // The contents of a payload the server sealed to blob(). InvalidArgument
  // for fewer than 48 bytes; Corruption when it does not open.
  Result<std::vector<std::uint8_t>> Open(std::span<const std::uint8_t> sealed) const;

  // `plain` sealed to the public key in `server_blob` (the payload of a
  // keyed login reply): plain.size() + 48 bytes. InvalidArgument when the
  // blob is not a well-formed KWX1 blob or holds an unusable key.
  static Result<std::vector<std::uint8_t>> SealTo(std::span<const std::uint8_t> server_blob,
                                                  std::span<const std::uint8_t> plain);

 private:
  explicit ClientKey(std::shared_ptr<const crypto::SealKeyPair> pair);

  std::shared_ptr<const crypto::SealKeyPair> pair_;
  KeyBlob blob_;
};

}  // namespace kex::kwcrypto
