// The service account's password in "DBS" @520: never stored in clear.
//
// The 255-byte field of a sealed password:
//   byte 0       0x01, the mark of a sealed field
//   byte 1       the key set the session key was made in (0-6)
//   byte 2       u8 ciphertext length (1-112)
//   bytes 3-142  the 140-byte session key blob (zero in key set 6)
//   bytes 143-   the ciphertext, the rest of the field zero
// The ciphertext room of 112 bytes holds a password of up to 104 bytes: the
// session key cipher pads to whole 8-byte blocks and always adds at least one
// byte.
//
// Other fields read as: all zero (first byte 0) an empty password; a first
// byte from 0x20 up (but 0x7F) a password in clear, as older writers stored
// it, taken up to its first NUL (the next save seals it).
//
// Thread-safety: none; the cipher is not thread-safe. Both functions change
// the cipher's data key (and OpenServicePassword its key set): give them a
// cipher of their own, never the store's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/keyset/key_set_cipher.h"
#include "keyledger/directory/directory_settings.h"
#include "platform/status.h"

namespace kex::keyledger::directory {

inline constexpr std::size_t kMaxServicePasswordSize = 104;
inline constexpr uint8_t kSealedPasswordMark = 0x01;

// The field for `password`, sealed with a new session key of the cipher's
// current key set. An empty password gives an all-zero field.
// InvalidArgument for a password longer than kMaxServicePasswordSize bytes;
// IoError when the cipher refuses.
Result<PasswordField> SealServicePassword(KeySetCipher& cipher, std::string_view password);

// The password of a field (see the file comment). Corruption when a sealed
// field is damaged, its key set cannot be selected, the cipher refuses its
// key or its data, or the first byte is a control character other than 0.
Result<std::string> OpenServicePassword(KeySetCipher& cipher, std::span<const char, kPasswordFieldSize> field);

}  // namespace kex::keyledger::directory
