// KwCrypto: the public-key layer of secure mode, as the server calls it.
//
// Contexts and key pairs are numbered handles (0 = failure). A key pair is
// an X25519 pair; its public half leaves as the 148-byte blob of
// key_blob.h. Payloads are sealed boxes (common/crypto/sealed_box.h):
// KwEncryptByKey seals to a peer's blob, KwDecrypt opens with the pair of a
// key handle. A box is 48 bytes longer than what it holds, so a reply
// payload of 250 bytes becomes 298 and fits the 375-byte payload.
//
// Result conventions follow the calls' original contract: handles are 0 on
// failure, KwExportPublicKey returns 0 on failure, the buffer calls return
// null. Key-length flags are accepted and ignored.
//
// The client's side (its own key pair, opening replies, sealing requests)
// is client_key.h.
//
// Thread-safety: every call is safe from any thread. Handles live in one
// process-wide table; a key may be destroyed while another thread still
// deciphers with it (that call finishes with the pair it found).
#pragma once

#include <cstdint>

extern "C" {

// A buffer handed out by KwDecrypt and KwEncryptByKey; release it with
// KwFreeCryptBuffer.
struct KwCryptBuffer {
  std::int32_t length;
  std::uint8_t* data;
};

// Prepares the library; true when it is usable. Call once at start.
bool KwInstallCryptEnpack();
// Nonzero when this system supports the cryptography needed. The argument
// is ignored.
int IsSupportKwCryp(int reserved);

// A new context; 0 on failure. The arguments are ignored.
std::uint32_t KwCrypInit(int reserved1, int reserved2);
// A new key pair in `context`; 0 when `context` is not a live context or no
// pair can be made. `flags` (the key length in its upper 16 bits) is ignored.
std::uint32_t KwCryptGenKey(std::uint32_t context, std::uint32_t flags);
// Writes the public key blob of `key` to `blob` and its length (148) to
// *blob_length. REQUIRES: *blob_length holds the room at `blob`. Returns 0,
// writing nothing to `blob`, when `key` is not a live key, blob_length is
// null or the room is below 148 (then *blob_length = 148); with a null
// `blob` only *blob_length is set (nonzero result).
int KwExportPublicKey(std::uint32_t key, std::int32_t* blob_length, std::uint8_t* blob);

// The contents of the sealed box data[0, length) opened with the pair of
// `key`; null when `key` is not a live key or the box does not open.
KwCryptBuffer* KwDecrypt(std::uint32_t key, const std::uint8_t* data, std::int32_t length);
// data[0, length) sealed to the public key in `blob` (blob_length bytes, a
// 148-byte KWX1 blob); null when `context` is not a live context, the blob
// is not well-formed or length is negative.
KwCryptBuffer* KwEncryptByKey(std::uint32_t context, const std::uint8_t* blob,
                              std::int32_t blob_length, const std::uint8_t* data,
                              std::int32_t length);
// Wipes and releases a buffer; null is ignored.
void KwFreeCryptBuffer(KwCryptBuffer* buffer);

// Forgets a key pair and wipes its secret key (once no call still uses it).
void KwCryptDestroyKey(std::uint32_t key);
// Forgets a context and every key pair still made in it.
void KwCrypUninit(std::uint32_t context);

}  // extern "C"

namespace kex::kwcrypto {
using ::IsSupportKwCryp;
using ::KwCryptBuffer;
using ::KwCryptDestroyKey;
using ::KwCryptGenKey;
using ::KwCrypInit;
using ::KwCrypUninit;
using ::KwDecrypt;
using ::KwEncryptByKey;
using ::KwExportPublicKey;
using ::KwFreeCryptBuffer;
using ::KwInstallCryptEnpack;
}  // namespace kex::kwcrypto
