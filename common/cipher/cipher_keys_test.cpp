#include "common/cipher/cipher_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/temp_root.h"

#include "platform/hex.h"

namespace kex {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kDefaultFrameHex[] = "4c616e7465726e666528512938313537";
constexpr char kDefaultDirectoryHex[] =
    "4c616e7465726e6665285129383135370000000057696e646d696c6c5c466f78";
constexpr char kDefaultBackupHex[] =
    "7d7b5d5b3b3a2f3f2e3e2c3c7e3d2b383634323039373533315f2d7c215e2a26";

std::string ToHex(std::span<const std::uint8_t> bytes) { return platform::HexEncode(bytes); }

class CipherKeysTest : public ::testing::Test {
 protected:
  std::filesystem::path IniPath() const { return root_.root().Path(CipherKeys::kFileName); }
  void WriteIni(const std::string& text) const { std::ofstream(IniPath()) << text; }
  Result<CipherKeys> Load() const { return CipherKeys::Load(root_.root()); }

  kex::testing::TempRoot root_;
};

TEST_F(CipherKeysTest, DefaultsWhenNothingIsSet) {
  EXPECT_EQ(ToHex(CipherKeys().frame_key()), kDefaultFrameHex);
  EXPECT_EQ(ToHex(CipherKeys().directory_key()), kDefaultDirectoryHex);
  EXPECT_EQ(ToHex(CipherKeys().backup_chain()), kDefaultBackupHex);

  const char* const kFiles[] = {
      nullptr,  // no file
      "",
      "[Other]\nFrameKey=00000000000000000000000000000000\n",
      "[Ciphers]\nUnrelated=1\n; FrameKey=00000000000000000000000000000000\n",
  };
  for (const char* file : kFiles) {
    SCOPED_TRACE(file == nullptr ? "no file" : file);
    std::filesystem::remove(IniPath());
    if (file != nullptr) WriteIni(file);
    Result<CipherKeys> keys = Load();
    ASSERT_TRUE(keys.ok()) << keys.status().ToString();
    EXPECT_EQ(ToHex(keys->frame_key()), kDefaultFrameHex);
    EXPECT_EQ(ToHex(keys->directory_key()), kDefaultDirectoryHex);
    EXPECT_EQ(ToHex(keys->backup_chain()), kDefaultBackupHex);
  }
}

TEST_F(CipherKeysTest, FileOverridesEachKeyAlone) {
  struct Case {
    const char* key;
    const char* value;  // as written, mixed case
    const char* frame;
    const char* directory;
    const char* backup;
  };
  const std::string dir = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
  const std::string chain = "FfEeDdCcBbAa99887766554433221100ffeeddccbbaa99887766554433221100";
  const Case cases[] = {
      {"FrameKey", "000102030405060708090A0b0C0d0E0f", "000102030405060708090a0b0c0d0e0f",
       kDefaultDirectoryHex, kDefaultBackupHex},
      {"DirectoryKey", dir.c_str(), kDefaultFrameHex,
       "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", kDefaultBackupHex},
      {"BackupChain", chain.c_str(), kDefaultFrameHex, kDefaultDirectoryHex,
       "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    WriteIni(std::string("[Ciphers]\n") + c.key + "=" + c.value + "\n");
    Result<CipherKeys> keys = Load();
    ASSERT_TRUE(keys.ok()) << keys.status().ToString();
    EXPECT_EQ(ToHex(keys->frame_key()), c.frame);
    EXPECT_EQ(ToHex(keys->directory_key()), c.directory);
    EXPECT_EQ(ToHex(keys->backup_chain()), c.backup);
  }
}

TEST_F(CipherKeysTest, MalformedValuesAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    const char* key;
    std::string value;
    const char* expect;  // in the message besides file, key and length
  };
  const Case cases[] = {
      {"one digit short", "FrameKey", std::string(31, 'a'), "31 characters"},
      {"one byte long", "DirectoryKey", std::string(66, '0'), "66 characters"},
      {"empty", "BackupChain", "", "0 characters"},
      {"not hex", "FrameKey", std::string(20, '0') + "0g" + std::string(10, '0'), "'g'"},
      {"blank inside", "DirectoryKey", std::string(31, '0') + " " + std::string(32, '0'), "' '"},
      {"0x prefix", "BackupChain", "0x" + std::string(62, '0'), "'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(std::string("[Ciphers]\n") + c.key + "=" + c.value + "\n");
    Result<CipherKeys> keys = Load();
    ASSERT_FALSE(keys.ok());
    EXPECT_EQ(keys.status().code(), Status::Code::kInvalidArgument);
    const std::string& msg = keys.status().message();
    const std::string digits = std::string(c.key) == "FrameKey" ? "32" : "64";
    EXPECT_NE(msg.find(IniPath().string()), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.key), std::string::npos) << msg;
    EXPECT_NE(msg.find(digits + " hexadecimal digits"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
  }
}

TEST_F(CipherKeysTest, UnreadableFileIsAnErrorNotTheDefaults) {
  std::filesystem::create_directory(IniPath());  // unreadable as a file, even for root
  Result<CipherKeys> keys = Load();
  ASSERT_FALSE(keys.ok());
  EXPECT_NE(keys.status().code(), Status::Code::kNotFound);
}

// Each cipher must use its own key, block size, mode and chain value; checked
// against a Rijndael object built by hand from keys read from a file.
TEST_F(CipherKeysTest, CiphersUseTheirKeyModeAndChain) {
  WriteIni(
      "[Ciphers]\n"
      "FrameKey=0f0e0d0c0b0a09080706050403020100\n"
      "DirectoryKey=1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100\n"
      "BackupChain=202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f\n");
  Result<CipherKeys> loaded = Load();
  ASSERT_TRUE(loaded.ok()) << loaded.status().ToString();
  const CipherKeys& keys = *loaded;

  using Mode = Rijndael::Mode;
  using Factory = Result<BoundCipher> (CipherKeys::*)() const;
  struct Case {
    const char* name;
    Factory make;
    std::span<const std::uint8_t> key;
    std::span<const std::uint8_t> chain;
    std::size_t block;
    Mode mode;
  };
  const Case cases[] = {
      {"frame", &CipherKeys::MakeFrameCipher, keys.frame_key(), {}, 16, Mode::kEcb},
      {"registry record", &CipherKeys::MakeRegistryRecordCipher, keys.frame_key(), {}, 16,
       Mode::kCbc},
      {"directory", &CipherKeys::MakeDirectoryCipher, keys.directory_key(), {}, 32, Mode::kEcb},
      {"backup", &CipherKeys::MakeBackupCipher, keys.directory_key(), keys.backup_chain(), 32,
       Mode::kCbc},
  };
  std::mt19937 gen(5);
  Bytes plain(128);
  for (auto& b : plain) b = static_cast<std::uint8_t>(gen());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<BoundCipher> cipher = (keys.*c.make)();
    ASSERT_TRUE(cipher.ok()) << cipher.status().ToString();
    EXPECT_EQ(cipher->block_size(), c.block);
    EXPECT_EQ(cipher->mode(), c.mode);

    Result<Rijndael> expected = Rijndael::Create(c.key, c.chain, c.key.size(), c.block);
    ASSERT_TRUE(expected.ok());
    Bytes want(plain.size()), got(plain.size());
    ASSERT_TRUE(expected->Encrypt(plain, want, c.mode).ok());
    ASSERT_TRUE(cipher->Encrypt(plain, got).ok());
    EXPECT_EQ(ToHex(got), ToHex(want));
  }
}

}  // namespace
}  // namespace kex
