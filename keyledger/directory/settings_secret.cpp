/*
 * Seals the service password into a fixed 255-byte field with a fresh session key of the cipher's
 * current key set, and opens such a field again. Opening also accepts an all-zero field and a
 * field in clear. The offsets below follow the layout given in the header.
 */
#include "keyledger/directory/settings_secret.h"

#include <algorithm>
#include <cstring>

namespace kex::keyledger::directory {
namespace {

constexpr std::size_t kKeySetAt = 1;
constexpr std::size_t kLengthAt = 2;
constexpr std::size_t kBlobAt = 3;
constexpr std::size_t kCiphertextAt = kBlobAt + kKeyBlobSize;  // 143
constexpr std::size_t kCiphertextRoom = kPasswordFieldSize - kCiphertextAt;  // 112

Status Damaged(const std::string& why) { return Status::Corruption("the stored service password " + why); }

}  // namespace

Result<PasswordField> SealServicePassword(KeySetCipher& cipher, std::string_view password) {
  PasswordField field{};
  // An empty password returns the zeroed field before any session key is made, so the cipher is
  // left untouched.
  if (password.empty()) return field;
  if (password.size() > kMaxServicePasswordSize) {
    return Status::InvalidArgument("the service password is " + std::to_string(password.size()) +
                                   " bytes long; at most " + std::to_string(kMaxServicePasswordSize) + " are allowed");
  }
  uint8_t blob[kKeyBlobSize] = {};
  if (!cipher.NewSessionKey(blob, /*keep=*/true)) {
    return Status::IoError("no session key for the service password" +
                           (cipher.KeyLocation().empty() ? std::string() : " (" + cipher.KeyLocation() + ")"));
  }
  // The zero-filled buffer spans the whole ciphertext room so that Encrypt can pad in place.
  // `length` goes in as the password size and comes back as the ciphertext size, which must lie
  // between 1 and 112.
  uint8_t buffer[kCiphertextRoom] = {};
  std::memcpy(buffer, password.data(), password.size());
  std::size_t length = password.size();
  if (!cipher.Encrypt(buffer, &length, sizeof buffer) || length == 0 || length > sizeof buffer) {
    return Status::IoError("the service password could not be enciphered");
  }
  field[0] = static_cast<char>(kSealedPasswordMark);
  field[kKeySetAt] = static_cast<char>(cipher.key_set());
  field[kLengthAt] = static_cast<char>(length);
  std::memcpy(field.data() + kBlobAt, blob, kKeyBlobSize);
  std::memcpy(field.data() + kCiphertextAt, buffer, length);
  return field;
}

Result<std::string> OpenServicePassword(KeySetCipher& cipher, std::span<const char, kPasswordFieldSize> field) {
  const auto first = static_cast<uint8_t>(field[0]);
  if (first == 0) return std::string();
  if (first != kSealedPasswordMark) {
    // 0x01 was handled above, so here 0x02 to 0x1F and 0x7F are refused. Any other first byte
    // starts a password in clear, taken up to the first NUL or to the end of the field.
    if (first < 0x20 || first == 0x7F) return Damaged("starts with the control byte " + std::to_string(first));
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
  }
  const int key_set = static_cast<uint8_t>(field[kKeySetAt]);
  const std::size_t length = static_cast<uint8_t>(field[kLengthAt]);
  if (length == 0 || length > kCiphertextRoom) return Damaged("has a ciphertext length of " + std::to_string(length));
  // SelectKeySet must return the stored set itself; any other return value means that set cannot
  // be used here.
  if (cipher.SelectKeySet(key_set) != key_set) {
    return Damaged("was sealed in key set " + std::to_string(key_set) + ", which cannot be used here");
  }
  uint8_t blob[kKeyBlobSize];
  std::memcpy(blob, field.data() + kBlobAt, kKeyBlobSize);
  if (!cipher.ImportSessionKey(blob)) return Damaged("has a session key this machine's key set refuses");
  uint8_t buffer[kCiphertextRoom];
  std::memcpy(buffer, field.data() + kCiphertextAt, length);
  std::size_t plain = length;
  // A plaintext longer than the ciphertext it came from is treated as damage.
  if (!cipher.Decrypt(buffer, &plain) || plain > length) return Damaged("cannot be deciphered");
  return std::string(reinterpret_cast<const char*>(buffer), plain);
}

}  // namespace kex::keyledger::directory
