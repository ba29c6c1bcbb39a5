/*
 * Tests sealing and opening the service password with the real key-set cipher on temporary data
 * roots, and with a fake cipher that records its keys. The cases are round trips, a new key per
 * seal, the 104-byte limit, empty and clear fields, damaged fields, the key-set byte and another
 * root's keys.
 */
#include "keyledger/directory/settings_secret.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/keyset/capi.h"
#include "keyledger/store/registry_copy_fake_cipher.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger::directory {
namespace {

using FakeCipher = keyledger::testing::FakeKeySetCipher;
using namespace std::string_literals;

// True when `text` appears anywhere in the raw field bytes; the test uses it to show the password
// is not stored in clear.
bool Holds(const PasswordField& field, std::string_view text) {
  return std::string_view(field.data(), field.size()).find(text) != std::string_view::npos;
}

// A zeroed field with `text` copied to its start. A 255-byte text leaves no NUL in the field.
PasswordField ClearField(std::string_view text) {
  PasswordField f{};
  std::copy(text.begin(), text.end(), f.begin());
  return f;
}

TEST(SettingsSecretTest, SealedPasswordsOpenBack) {
  kex::testing::TempRoot root;
  struct Cipher {
    const char* what;
    std::function<std::unique_ptr<KeySetCipher>()> make;
  };
  const Cipher ciphers[] = {
      {"key set 0", [&] { return std::make_unique<CMyCAPI>(root.root()); }},
      {"keyless key set",
       [&] {
         CapiOptions keyless;
         keyless.french = true;
         return std::make_unique<CMyCAPI>(root.root(), keyless);
       }},
  };
  // 104 bytes grow by at least one byte to 105 and pad to 112, which fills the room exactly; 103
  // and 97 pad to 104. The embedded NUL shows that the sealed length is kept, not a C string.
  const std::string passwords[] = {
      "s3cret-Pa55", std::string(104, 'p'), std::string(103, 'q'), std::string(97, 'r'), "J\xC3\xBCrgen's key",
      "with\0nul"s, "x",
  };
  for (const Cipher& c : ciphers) {
    for (const std::string& password : passwords) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(password.size()) + " bytes");
      std::unique_ptr<KeySetCipher> sealer = c.make();
      Result<PasswordField> field = SealServicePassword(*sealer, password);
      ASSERT_TRUE(field.ok()) << field.status().ToString();
      EXPECT_EQ((*field)[0], '\x01');
      if (password.size() > 3) {
        EXPECT_FALSE(Holds(*field, password.substr(0, 4)));
      }
      // Another process: a cipher object of its own on the same containers.
      std::unique_ptr<KeySetCipher> opener = c.make();
      Result<std::string> open = OpenServicePassword(*opener, *field);
      ASSERT_TRUE(open.ok()) << open.status().ToString();
      EXPECT_EQ(*open, password);
    }
  }
}

TEST(SettingsSecretTest, EachSealUsesANewKey) {
  kex::testing::TempRoot root;
  CMyCAPI cipher(root.root());
  Result<PasswordField> a = SealServicePassword(cipher, "same password");
  Result<PasswordField> b = SealServicePassword(cipher, "same password");
  ASSERT_TRUE(a.ok() && b.ok());
  // Two seals of the same text differ because each makes a new session key, yet the first field
  // still opens after the second was made.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*OpenServicePassword(cipher, *a), "same password");
}

TEST(SettingsSecretTest, LengthLimit) {
  FakeCipher cipher;
  // 104 is the largest size accepted, and the refusal message must name that limit.
  EXPECT_TRUE(SealServicePassword(cipher, std::string(104, 'x')).ok());
  const Result<PasswordField> refused = SealServicePassword(cipher, std::string(105, 'x'));
  EXPECT_EQ(refused.status().code(), Status::Code::kInvalidArgument);
  EXPECT_NE(refused.status().message().find("104"), std::string::npos) << refused.status().message();
}

TEST(SettingsSecretTest, EmptyPasswordIsAnEmptyField) {
  FakeCipher cipher;
  Result<PasswordField> field = SealServicePassword(cipher, "");
  ASSERT_TRUE(field.ok());
  EXPECT_EQ(*field, PasswordField{});
  // `made` staying empty shows that no session key was made for an empty password.
  EXPECT_TRUE(cipher.made.empty());
  EXPECT_EQ(*OpenServicePassword(cipher, PasswordField{}), "");
}

TEST(SettingsSecretTest, ClearTextOfAnOlderWriter) {
  FakeCipher cipher;
  struct Case {
    const char* what;
    PasswordField field;
    std::string password;
  };
  // Each field starts with a byte from 0x20 up, so it reads as clear text up to the first NUL. The
  // 255-byte text has no NUL and comes back whole.
  const Case cases[] = {
      {"ASCII", ClearField("OldPassword\0garbage after the NUL"s), "OldPassword"},
      {"space first", ClearField(" lead"), " lead"},
      {"UTF-8", ClearField("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9"},
      {"fills the field", ClearField(std::string(255, 'z')), std::string(255, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<std::string> open = OpenServicePassword(cipher, c.field);
    ASSERT_TRUE(open.ok()) << open.status().ToString();
    EXPECT_EQ(*open, c.password);
  }
  // Opening a clear field imports no key.
  EXPECT_TRUE(cipher.imported.empty());
}

TEST(SettingsSecretTest, DamagedFieldsAreRefused) {
  FakeCipher cipher;
  Result<PasswordField> good = SealServicePassword(cipher, "s3cret-Pa55");
  ASSERT_TRUE(good.ok());
  struct Case {
    const char* what;
    std::function<void(PasswordField&)> damage;
  };
  // A length byte of 0 or 113 fails the range check before the cipher is used. The other cases
  // reach the cipher; byte 158 lies inside the ciphertext, which starts at offset 143.
  const Case cases[] = {
      {"control byte first", [](PasswordField& f) { f[0] = '\x02'; }},
      {"DEL first", [](PasswordField& f) { f[0] = '\x7F'; }},
      {"no ciphertext", [](PasswordField& f) { f[2] = 0; }},
      {"ciphertext longer than its room", [](PasswordField& f) { f[2] = static_cast<char>(113); }},
      {"ciphertext length off by one", [](PasswordField& f) { f[2] = static_cast<char>(f[2] - 1); }},
      {"unknown key set", [](PasswordField& f) { f[1] = 9; }},
      {"key of another key set", [](PasswordField& f) { f[3] = 4; }},
      {"ciphertext changed", [](PasswordField& f) { f[143 + 15] ^= 0x55; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PasswordField field = *good;
    c.damage(field);
    EXPECT_EQ(OpenServicePassword(cipher, field).status().code(), Status::Code::kCorruption);
  }
}

TEST(SettingsSecretTest, OpensInTheKeySetItWasSealedIn) {
  FakeCipher cipher;
  // Sealing uses the selected key set, so byte 1 must be 3. A cipher that starts in set 0 switches
  // to set 3 when opening.
  ASSERT_EQ(cipher.SelectKeySet(3), 3);
  Result<PasswordField> field = SealServicePassword(cipher, "s3cret-Pa55");
  ASSERT_TRUE(field.ok());
  EXPECT_EQ((*field)[1], 3);
  FakeCipher other;  // starts in key set 0
  EXPECT_EQ(*OpenServicePassword(other, *field), "s3cret-Pa55");
  FakeCipher without;  // key set 3 cannot be used here
  // With only sets 0 and 6 usable, selecting set 3 does not return 3, so the open fails.
  without.usable = {0, 6};
  EXPECT_EQ(OpenServicePassword(without, *field).status().code(), Status::Code::kCorruption);
}

TEST(SettingsSecretTest, AnotherMachinesKeyCannotOpenIt) {
  kex::testing::TempRoot here, elsewhere;
  CMyCAPI sealer(here.root());
  Result<PasswordField> field = SealServicePassword(sealer, "s3cret-Pa55");
  ASSERT_TRUE(field.ok());
  CMyCAPI stranger(elsewhere.root());
  // A cipher on another root must refuse the field with Corruption, so a sealed field opens only
  // with the keys of the root that sealed it.
  EXPECT_EQ(OpenServicePassword(stranger, *field).status().code(), Status::Code::kCorruption);
}

}  // namespace
}  // namespace kex::keyledger::directory
