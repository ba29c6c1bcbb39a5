// The stored string of a copy and its chunk values.
//
// Stored string: u16 n (the number of chunks after chunk 0), the 140-byte
// session key blob at 2 (zero in key set 6), the ciphertext at 142, two zero
// bytes at the end. It is cut into values of 16,000 bytes, chunk k holding
// bytes 16,000 k to 16,000 (k + 1), the last one shorter; n = (total - 1) /
// 16,000.
//
// Thread-safety: none beyond the registry's; REQUIRES the caller holds the
// registry mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/keyset/key_set_cipher.h"
#include "keyledger/store/value_names.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::keyledger {

inline constexpr std::size_t kChunkSize = 16000;
inline constexpr std::size_t kKeyBlobOffset = 2;
inline constexpr std::size_t kCiphertextOffset = kKeyBlobOffset + kKeyBlobSize;  // 142
inline constexpr std::size_t kStoredOverhead = kCiphertextOffset + 2;          // 144

// Reads the chunks of a copy of `version` in `key_set` under `key` and joins
// them. `way` starts the trace texts ("8030 Way", "71 Way"):
// "<way> Load  registry zero size", "<way> Load size1 from registry false",
// "<way> Load data1 from registry false". NotFound (not traced: the caller
// decides what a missing copy means) when chunk 0 does not exist; Corruption
// when the chunks disagree with the count in chunk 0 or with their sizes.
Result<std::string> ReadStoredString(platform::Registry& registry, std::string_view key, StorageVersion version,
                                     int key_set, std::string_view way, const TraceFn& trace);

// Why sealing failed.
enum class SealFailure { kNone, kSessionKey, kCipherSize, kEncrypt, kTooLarge };

// Enciphers `payload` with a new session key of the cipher's current key set
// and lays out the stored string. On failure `*failure` names the step.
Result<std::string> SealPayload(KeySetCipher& cipher, std::span<const uint8_t> payload, SealFailure* failure);

// The same without a copy: `buffer` holds the fixed fields' room (the
// payload's offset in the stored string) followed by the payload, and
// becomes the stored string. After a kEncrypt failure its payload is lost.
Status SealPayloadInPlace(KeySetCipher& cipher, std::vector<uint8_t>& buffer, SealFailure* failure);

// Offset of the ciphertext in the stored string: the room BuildPayload leaves
// for SealPayloadInPlace.
std::size_t StoredPayloadOffset();

// Imports the key blob of `stored` and deciphers its ciphertext: the
// plaintext payload. Corruption when the string is shorter than 144 bytes or
// the cipher refuses the key or the data.
Result<std::vector<uint8_t>> OpenStoredString(KeySetCipher& cipher, std::string_view stored);

// Writes `stored` as the chunks of `version` in `key_set` under `key` in ONE
// registry transaction: either every chunk is replaced or none is. Each chunk
// value is written anew, so the copy written last comes last in the value
// order; chunks of the same version and key set numbered above the last one
// written are deleted; values of other names are left in place.
// `after_chunk(k)` runs inside the transaction after chunk k is written (for
// tests that interrupt a save). REQUIRES: the key exists; n in `stored`
// matches its size (InvalidArgument otherwise).
Status WriteStoredString(platform::Registry& registry, std::string_view key, StorageVersion version, int key_set,
                         std::string_view stored, const std::function<void(int chunk)>& after_chunk = {});

}  // namespace kex::keyledger
