// Enciphering of the server's protected registry records ("DataS" and the
// failover entries): 16-byte blocks in CBC mode with one cipher object whose
// chain value carries over from one record to the next for the whole run.
//
// Because the chain value carries over, the first 16 bytes of a record that
// was written after another one (or read with an object that has already
// been used) decipher to something other than what was written. Every
// record therefore begins with a 16-byte field that readers never use.
//
// Thread-safety: the cipher object is not safe for concurrent use; the
// caller serialises every call that is handed the same object.
#pragma once

#include <cstdint>
#include <span>

#include "common/cipher/cipher_keys.h"
#include "platform/status.h"

namespace kex::gatekeep {

// The size of the leading field whose deciphered bytes readers ignore.
inline constexpr std::size_t kRecordUnusedPrefix = 16;

// Ok when `cipher` is a CBC cipher with 16-byte blocks (the one
// CipherKeys::MakeRegistryRecordCipher() builds), InvalidArgument otherwise.
Status CheckRecordCipher(const BoundCipher& cipher);

// Enciphers / deciphers `data` in place with `cipher`, advancing its chain
// value. REQUIRES: data.size() is a multiple of 16.
Status EncipherRecord(BoundCipher& cipher, std::span<std::uint8_t> data);
Status DecipherRecord(BoundCipher& cipher, std::span<std::uint8_t> data);

}  // namespace kex::gatekeep
