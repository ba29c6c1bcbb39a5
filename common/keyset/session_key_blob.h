// The 140-byte key blob that carries a session key wrapped with a
// container's exchange key (the SIMPLEBLOB layout of the Windows CryptoAPI):
//
//   offset 0   u8   blob type 1 (SIMPLEBLOB)
//          1   u8   blob version 2
//          2   u16  reserved, 0
//          4   u32  algorithm of the wrapped key, 0x6602 (CALG_RC2)
//          8   u32  algorithm of the wrapping key, 0xA400 (CALG_RSA_KEYX)
//         12   128  RSA PKCS#1 v1.5 encryption of the key bytes under the
//                   exchange key, least significant byte first (the reverse
//                   of the usual big-endian order)
//
// Integers are little-endian.
//
// Thread-safety: pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/crypto/rc2.h"
#include "common/crypto/rsa_key.h"
#include "common/keyset/key_set_cipher.h"
#include "platform/status.h"

namespace kex {

using KeyBlob = std::array<std::uint8_t, kKeyBlobSize>;

inline constexpr std::uint8_t kSimpleBlobType = 1;
inline constexpr std::uint8_t kBlobVersion = 2;
inline constexpr std::uint32_t kCalgRc2 = 0x6602;
inline constexpr std::uint32_t kCalgRsaKeyx = 0xA400;

// Wraps `key` (its bytes) with `exchange_key`. InvalidArgument when the
// exchange key is not 1024 bits.
Result<KeyBlob> WrapSessionKey(const crypto::RsaKeyPair& exchange_key, const crypto::Rc2Key& key);

// Unwraps a blob. On failure returns nothing and sets `*error` to the name
// of the failed check: "NTE_BAD_TYPE" (blob type), "NTE_BAD_VER" (version),
// "NTE_BAD_ALGID" (either algorithm), "NTE_BAD_DATA" (reserved field not 0,
// the RSA block does not decrypt with this exchange key, or the key is not
// Rc2Key::kSessionKeySize bytes), "NTE_FAIL" (RC2 is not available).
std::optional<crypto::Rc2Key> UnwrapSessionKey(const crypto::RsaKeyPair& exchange_key,
                                               std::span<const std::uint8_t, kKeyBlobSize> blob,
                                               std::string_view* error);

}  // namespace kex
