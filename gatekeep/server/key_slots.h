// The secure-mode layer of the server: the five server key slots made when
// listening starts in secure mode, and the payload operations that go
// through the KwCrypto library.
//
// Thread-safety: KeySlots is safe from any thread (its own lock); the
// payload functions are safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "gatekeep/protocol/frames.h"
#include "platform/status.h"

namespace kex::gatekeep::server {

inline constexpr std::size_t kKeySlotCount = 5;

class KeySlots {
 public:
  ~KeySlots() { Release(); }
  // Makes a key pair in each slot; on any failure every slot is released and
  // the error returned.
  Status Create();
  // Destroys every key and context and clears the slots.
  void Release();
  // The slot a session reference uses (reference mod 5); key 0 when empty.
  protocol::RsaKeyData SlotFor(uint32_t session_ref) const;

 private:
  mutable std::mutex mu_;
  std::array<protocol::RsaKeyData, kKeySlotCount> slots_{};  // GUARDED_BY(mu_)
};

// Whether the secure-mode layer can be used on this system.
bool SecureLayerUsable();

// Opens a request payload with the key pair `key`; nullopt when it cannot.
std::optional<std::vector<uint8_t>> OpenPayload(uint32_t key, std::span<const uint8_t> sealed);
// Seals a reply payload to the client's public key blob of `record`;
// nullopt when it cannot.
std::optional<std::vector<uint8_t>> SealPayload(const protocol::RsaKeyData& record, std::span<const uint8_t> plain);

}  // namespace kex::gatekeep::server
