#include "common/keyset/capi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/crypto/rc2.h"
#include "common/crypto/rsa_key.h"
#include "common/keyset/key_files.h"
#include "common/keyset/session_key_blob.h"
#include "common/keyset/test_keys.h"
#include "platform/debug_output.h"
#include "platform/file_util.h"
#include "platform/testing/temp_root.h"

namespace kex {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kMain[] = "Kex.Cryptographic.Context";
constexpr char kGetContextSuccess[] =
    "      Crypto: Get Context Success:\r\n      GetProvParam Success";
constexpr char kGetContext2Success[] =
    "      Crypto:Get Context2 Success:\r\n      GetProvParam Success";

std::string Numbered(int n) {
  char name[64];
  std::snprintf(name, sizeof(name), "Kex.Cryptographic.SnbContext-%03d", n);
  return name;
}

Bytes Sample(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return b;
}

// A cipher on a root, with its traces and messages collected.
struct Probe {
  explicit Probe(const platform::DataRoot& root, bool french = false) {
    CapiOptions options;
    options.trace = [this](std::string_view t) { traces.emplace_back(t); };
    options.message = [this](std::string_view t) { messages.emplace_back(t); };
    options.french = french;
    capi = std::make_unique<CMyCAPI>(root, std::move(options));
  }
  bool Traced(std::string_view text) const {
    return std::find(traces.begin(), traces.end(), text) != traces.end();
  }

  std::vector<std::string> traces;
  std::vector<std::string> messages;
  std::unique_ptr<CMyCAPI> capi;
};

// Makes the container file `name` impossible to open or recreate: a folder
// stands in its place.
void BlockContainer(const platform::DataRoot& root, std::string_view name) {
  std::filesystem::create_directories(ContainerPath(root, name));
}

class CMyCAPITest : public ::testing::Test {
 protected:
  testing::TempRoot root_;
};

TEST_F(CMyCAPITest, FrenchFlagMakesEveryKeySetTheTransposition) {
  for (int key_set = 0; key_set <= 6; ++key_set) {
    Probe probe(root_.root(), /*french=*/true);
    EXPECT_EQ(probe.capi->SelectKeySet(key_set), key_set);
    EXPECT_FALSE(probe.capi->AcquireProvider()) << key_set;

    std::array<std::uint8_t, kKeyBlobSize> blob;
    blob.fill(0xee);
    EXPECT_TRUE(probe.capi->NewSessionKey(blob.data(), true));
    EXPECT_TRUE(std::all_of(blob.begin(), blob.end(), [](std::uint8_t b) { return b == 0xee; }));
    EXPECT_TRUE(probe.capi->ImportSessionKey(blob.data()));
    EXPECT_EQ(probe.traces, std::vector<std::string>{"      Crypto: Is French 98"}) << key_set;

    Bytes data = {0x01, 0x23, 0x45};
    std::size_t length = data.size();
    ASSERT_TRUE(probe.capi->Encrypt(data.data(), &length, data.size()));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(data, (Bytes{0x02, 0x13, 0x45}));
    ASSERT_TRUE(probe.capi->Decrypt(data.data(), &length));
    EXPECT_EQ(data, (Bytes{0x01, 0x23, 0x45}));
  }
  EXPECT_FALSE(std::filesystem::exists(KeyFolderPath(root_.root())));
}

TEST_F(CMyCAPITest, KeySetSixTransposesWithoutAContainer) {
  Probe probe(root_.root());
  ASSERT_EQ(probe.capi->SelectKeySet(6), 6);
  std::array<std::uint8_t, kKeyBlobSize> blob{};
  EXPECT_TRUE(probe.capi->NewSessionKey(blob.data(), true));
  EXPECT_TRUE(probe.capi->ImportSessionKey(blob.data()));
  EXPECT_EQ(probe.traces, (std::vector<std::string>{"      Crypto: Is not French 98",
                                                    "      Crypto: Use French Way"}));
  std::size_t length = 2;
  EXPECT_TRUE(probe.capi->Encrypt(nullptr, &length, 0));
  EXPECT_EQ(length, 2u);
  EXPECT_FALSE(std::filesystem::exists(KeyFolderPath(root_.root())));
}

TEST_F(CMyCAPITest, KeySetFiveFailsSoTheCallerMovesOnToSix) {
  Probe probe(root_.root());
  ASSERT_EQ(probe.capi->SelectKeySet(5), 5);
  std::array<std::uint8_t, kKeyBlobSize> blob{};
  EXPECT_FALSE(probe.capi->NewSessionKey(blob.data(), true));
  EXPECT_FALSE(probe.capi->ImportSessionKey(blob.data()));
  EXPECT_TRUE(probe.Traced("      Crypto:GetCSP False"));
  // The caller's next key set.
  ASSERT_EQ(probe.capi->SelectKeySet(6), 6);
  EXPECT_TRUE(probe.capi->NewSessionKey(blob.data(), true));
  EXPECT_FALSE(std::filesystem::exists(ContainerPath(root_.root(), Numbered(5))));
}

TEST_F(CMyCAPITest, SelectingAnUnusableContainerMovesToTheNextKeySet) {
  BlockContainer(root_.root(), Numbered(2));
  Probe probe(root_.root());
  ASSERT_EQ(probe.capi->SelectKeySet(1), 1);
  ASSERT_TRUE(probe.capi->AcquireProvider());
  probe.traces.clear();

  // With a container open, selecting acquires again at once.
  EXPECT_EQ(probe.capi->SelectKeySet(2), 3);
  EXPECT_EQ(probe.capi->key_set(), 3);
  EXPECT_EQ(probe.traces, (std::vector<std::string>{
                              "      Crypto: Get Context1 Error=4a",  // EBADMSG: not a file
                              "      Crypto:Try to Kill bad Context false Error=15",  // EISDIR
                              "      Crypto:Get Context2 False Error=0x4A",
                              "      Crypto: Get Context1 Error=2",  // ENOENT
                              "      Crypto:Try to Kill bad Context false Error=2",
                              kGetContext2Success,
                          }));
  // Out-of-range numbers are refused.
  EXPECT_EQ(probe.capi->SelectKeySet(7), 3);
  EXPECT_EQ(probe.capi->SelectKeySet(-1), 3);
}

// One process writes a copy, another (a new object on the same root) reads it.
TEST_F(CMyCAPITest, SessionKeyBlobIsImportedByAnotherObjectOnTheSameRoot) {
  for (int key_set : {0, 3}) {
    Probe writer(root_.root());
    ASSERT_EQ(writer.capi->SelectKeySet(key_set), key_set);
    std::array<std::uint8_t, kKeyBlobSize> blob{};
    ASSERT_TRUE(writer.capi->NewSessionKey(blob.data(), /*keep=*/true));
    EXPECT_EQ(writer.capi->key_set(), key_set);
    const Bytes header(blob.begin(), blob.begin() + 12);
    EXPECT_EQ(header, (Bytes{0x01, 0x02, 0x00, 0x00, 0x02, 0x66, 0, 0, 0x00, 0xa4, 0, 0}));

    const Bytes plain = Sample(100);
    Bytes data = plain;
    data.resize(104);
    std::size_t length = plain.size();
    ASSERT_TRUE(writer.capi->Encrypt(data.data(), &length, data.size()));
    ASSERT_EQ(length, 104u);

    Probe reader(root_.root());
    ASSERT_EQ(reader.capi->SelectKeySet(key_set), key_set);
    ASSERT_TRUE(reader.capi->ImportSessionKey(blob.data()));
    EXPECT_TRUE(reader.Traced("      Crypto:Get Import Success"));
    EXPECT_TRUE(reader.Traced(kGetContextSuccess));
    Bytes copy = data;
    ASSERT_TRUE(reader.capi->Decrypt(copy.data(), &length));
    ASSERT_EQ(length, plain.size());
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 100), plain);
  }
}

// The wrapped key is stored least significant byte first; unwrapped by hand
// with the container's key it must encipher exactly like the cipher did.
TEST_F(CMyCAPITest, BlobHoldsTheKeyEncryptedUnderTheContainerKeyByteReversed) {
  ASSERT_TRUE(testing::InstallContainer(root_.root(), kMain, testing::kExchangeKeyA));
  Probe probe(root_.root());
  std::array<std::uint8_t, kKeyBlobSize> blob{};
  ASSERT_TRUE(probe.capi->NewSessionKey(blob.data(), true));
  Bytes data = Sample(8);
  data.resize(16);
  std::size_t length = 8;
  ASSERT_TRUE(probe.capi->Encrypt(data.data(), &length, data.size()));

  Result<crypto::RsaKeyPair> key = crypto::RsaKeyPair::FromPem(testing::kExchangeKeyA);
  ASSERT_TRUE(key.ok());
  Bytes wrapped(blob.rbegin(), blob.rend() - 12);
  Result<Bytes> raw = key->DecryptPkcs1(wrapped);
  ASSERT_TRUE(raw.ok()) << raw.status().ToString();
  ASSERT_EQ(raw->size(), 16u);
  Result<crypto::Rc2Key> rc2 = crypto::Rc2Key::Create(*raw);
  ASSERT_TRUE(rc2.ok());
  Bytes again = Sample(8);
  again.resize(16);
  ASSERT_TRUE(rc2->EncryptInPlace(again, 8).ok());
  EXPECT_EQ(again, data);
}

TEST_F(CMyCAPITest, BlobOfAnotherRootIsRefused) {
  testing::TempRoot other;
  ASSERT_TRUE(testing::InstallContainer(root_.root(), kMain, testing::kExchangeKeyA));
  ASSERT_TRUE(testing::InstallContainer(other.root(), kMain, testing::kExchangeKeyB));
  Probe writer(root_.root());
  std::array<std::uint8_t, kKeyBlobSize> blob{};
  ASSERT_TRUE(writer.capi->NewSessionKey(blob.data(), true));

  Probe reader(other.root());
  EXPECT_FALSE(reader.capi->ImportSessionKey(blob.data()));
  EXPECT_TRUE(reader.Traced("      Crypto:Import False Err=NTE_BAD_DATA"));
  Bytes data(16, 0);
  std::size_t length = data.size();
  EXPECT_FALSE(reader.capi->Decrypt(data.data(), &length));
}

TEST_F(CMyCAPITest, MalformedBlobsAreRefused) {
  Probe writer(root_.root());
  std::array<std::uint8_t, kKeyBlobSize> good{};
  ASSERT_TRUE(writer.capi->NewSessionKey(good.data(), true));

  struct Case {
    const char* what;
    void (*mutate)(std::array<std::uint8_t, kKeyBlobSize>&);
    const char* error;
  };
  const Case cases[] = {
      {"blob type", [](auto& b) { b[0] = 7; }, "NTE_BAD_TYPE"},
      {"version", [](auto& b) { b[1] = 3; }, "NTE_BAD_VER"},
      {"reserved", [](auto& b) { b[3] = 1; }, "NTE_BAD_DATA"},
      {"key algorithm",
       [](auto& b) {
         b[4] = 0x01;
         b[5] = 0x68;
       },
       "NTE_BAD_ALGID"},
      {"exchange algorithm", [](auto& b) { b[9] = 0x24; }, "NTE_BAD_ALGID"},
      {"wrapped key", [](auto& b) { b[70] ^= 0x40; }, "NTE_BAD_DATA"},
      {"byte order", [](auto& b) { std::reverse(b.begin() + 12, b.end()); }, "NTE_BAD_DATA"},
      {"zeros", [](auto& b) { std::fill(b.begin() + 12, b.end(), 0); }, "NTE_BAD_DATA"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, kKeyBlobSize> blob = good;
    c.mutate(blob);
    Probe reader(root_.root());
    ASSERT_TRUE(reader.capi->ImportSessionKey(good.data()));
    EXPECT_FALSE(reader.capi->ImportSessionKey(blob.data())) << c.what;
    EXPECT_TRUE(reader.Traced(std::string("      Crypto:Import False Err=") + c.error)) << c.what;
    // The key of the earlier import is gone too: nothing can be read with it.
    std::size_t length = 0;
    EXPECT_FALSE(reader.capi->Encrypt(nullptr, &length, 0)) << c.what;
  }
  Probe reader(root_.root());
  EXPECT_FALSE(reader.capi->ImportSessionKey(nullptr));
  EXPECT_TRUE(reader.Traced("      Crypto:Import False Err=ERROR_INVALID_PARAMETER"));
}

TEST_F(CMyCAPITest, AcquireTracesOpenRecreateAndReplaceOfBadContainers) {
  const std::string valid = testing::kExchangeKeyA;
  struct Case {
    const char* what;
    std::optional<std::string> contents;  // nullopt: no file
    std::vector<std::string> traces;
  };
  const std::string kGetKey = "      Crypto:Get PublicKey Err=NTE_NO_KEY";
  const Case cases[] = {
      {"new machine",
       std::nullopt,
       {"      Crypto: Get Context1 Error=2", "      Crypto:Try to Kill bad Context false Error=2",
        kGetContext2Success, kGetKey}},
      {"garbage",
       std::string("not a key"),
       {"      Crypto: Get Context1 Error=4a", "      Crypto:Try to Kill bad Context OK",
        kGetContext2Success, kGetKey}},
      {"cut key",
       valid.substr(0, valid.size() - 40),
       {"      Crypto: Get Context1 Error=4a", "      Crypto:Try to Kill bad Context OK",
        kGetContext2Success, kGetKey}},
      {"oversized",
       std::string(70 * 1024, ' '),
       {"      Crypto: Get Context1 Error=4a", "      Crypto:Try to Kill bad Context OK",
        kGetContext2Success, kGetKey}},
      {"container without key", std::string("\n"), {kGetContextSuccess, kGetKey}},
      {"good container", valid, {kGetContextSuccess}},
  };
  for (const Case& c : cases) {
    testing::TempRoot root;
    const std::filesystem::path file = ContainerPath(root.root(), kMain);
    if (c.contents) {
      ASSERT_TRUE(testing::InstallContainer(root.root(), kMain, *c.contents));
    }
    Probe probe(root.root());
    std::array<std::uint8_t, kKeyBlobSize> blob{};
    ASSERT_TRUE(probe.capi->NewSessionKey(blob.data(), true)) << c.what;
    EXPECT_EQ(probe.traces, c.traces) << c.what;
    // The container now holds a usable exchange key.
    Result<std::string> stored = platform::ReadFile(file);
    ASSERT_TRUE(stored.ok()) << c.what;
    Result<crypto::RsaKeyPair> key = crypto::RsaKeyPair::FromPem(*stored);
    ASSERT_TRUE(key.ok()) << c.what;
    EXPECT_EQ(key->bits(), 1024) << c.what;
    if (c.contents == valid) {
      EXPECT_EQ(*stored, valid);
    }
  }
}

TEST_F(CMyCAPITest, KeySetZeroFallsBackToTheZeroContainerThenToKeySetOne) {
  BlockContainer(root_.root(), kMain);
  {
    Probe probe(root_.root());
    std::array<std::uint8_t, kKeyBlobSize> blob{};
    ASSERT_TRUE(probe.capi->NewSessionKey(blob.data(), true));
    EXPECT_TRUE(probe.Traced("      Crypto(Patch): Get Zero Context Error=2"));
    EXPECT_EQ(probe.capi->key_set(), 1);
    EXPECT_TRUE(std::filesystem::exists(ContainerPath(root_.root(), Numbered(1))));
    EXPECT_FALSE(std::filesystem::exists(ContainerPath(root_.root(), Numbered(0))));
  }
  ASSERT_TRUE(testing::InstallContainer(root_.root(), Numbered(0), testing::kExchangeKeyA));
  Probe writer(root_.root());
  std::array<std::uint8_t, kKeyBlobSize> blob{};
  ASSERT_TRUE(writer.capi->NewSessionKey(blob.data(), true));
  EXPECT_EQ(writer.capi->key_set(), 0);
  EXPECT_TRUE(writer.Traced(
      "      Crypto(Patch): Get Zero Context Success:\r\n      GetProvParam Success"));
  EXPECT_TRUE(writer.Traced("      Crypto:PatchZeroCSP Success"));

  Probe reader(root_.root());
  EXPECT_TRUE(reader.capi->ImportSessionKey(blob.data()));
  EXPECT_EQ(reader.capi->key_set(), 0);
}

class CMyCAPICipherTest : public CMyCAPITest {
 protected:
  void SetUp() override {
    std::array<std::uint8_t, kKeyBlobSize> blob{};
    ASSERT_TRUE(probe_.capi->NewSessionKey(blob.data(), /*keep=*/true));
  }
  Probe probe_{root_.root()};
};

TEST_F(CMyCAPICipherTest, EncryptSizeQueryAndCapacity) {
  for (std::size_t n : {0, 1, 7, 8, 26, 16000}) {
    std::size_t length = n;
    ASSERT_TRUE(probe_.capi->Encrypt(nullptr, &length, 0)) << n;
    EXPECT_EQ(length, (n / 8 + 1) * 8) << n;
  }
  EXPECT_TRUE(probe_.messages.empty());

  Bytes data = Sample(26);
  data.resize(31);
  const Bytes before = data;
  std::size_t length = 26;
  EXPECT_FALSE(probe_.capi->Encrypt(data.data(), &length, data.size()));
  EXPECT_EQ(length, 32u);  // what would have been needed
  EXPECT_EQ(data, before);
  EXPECT_EQ(probe_.messages, std::vector<std::string>{"CryptEncrypt false Error=0x69"});  // ENOBUFS

  data.resize(32);
  length = 26;
  ASSERT_TRUE(probe_.capi->Encrypt(data.data(), &length, data.size()));
  EXPECT_EQ(length, 32u);
  ASSERT_TRUE(probe_.capi->Decrypt(data.data(), &length));
  EXPECT_EQ(length, 26u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 26), Sample(26));
}

TEST_F(CMyCAPICipherTest, DecryptRefusesBadLengthsAndPadding) {
  for (std::size_t n : {0, 7, 12}) {
    Bytes data(n, 0x11);
    std::size_t length = n;
    EXPECT_FALSE(probe_.capi->Decrypt(data.data(), &length)) << n;
  }
  // A 16-byte plaintext with a full block of padding after it: deciphering
  // the first two blocks alone shows the plaintext's tail as padding.
  for (std::uint8_t tail : {0x00, 0x09, 0x80}) {
    Bytes data = Sample(16);
    data[15] = tail;
    data.resize(24);
    std::size_t length = 16;
    ASSERT_TRUE(probe_.capi->Encrypt(data.data(), &length, data.size()));
    length = 16;
    EXPECT_FALSE(probe_.capi->Decrypt(data.data(), &length)) << int{tail};
  }
}

TEST_F(CMyCAPITest, EncryptWithoutKeyFailsAndGoesToTheDebuggerOutputByDefault) {
  std::vector<std::string> debug;
  platform::DebugSink previous =
      platform::SetDebugOutputSink([&](std::string_view t) { debug.emplace_back(t); });
  CMyCAPI capi(root_.root());
  std::size_t length = 26;
  EXPECT_FALSE(capi.Encrypt(nullptr, &length, 0));
  EXPECT_EQ(length, 0u);
  platform::SetDebugOutputSink(previous);
  EXPECT_EQ(debug, std::vector<std::string>{"CryptEncrypt false Error=0x7E\n"});  // ENOKEY
}

TEST_F(CMyCAPITest, TranspositionRefusesAShortBuffer) {
  Probe probe(root_.root(), /*french=*/true);
  Bytes data = {1, 2, 3, 4};
  std::size_t length = 4;
  EXPECT_FALSE(probe.capi->Encrypt(data.data(), &length, 3));
  EXPECT_EQ(data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(probe.messages.size(), 1u);
}

TEST_F(CMyCAPITest, PassPhraseKeyDependsOnPhraseAndContainer) {
  testing::TempRoot other;
  ASSERT_TRUE(testing::InstallContainer(root_.root(), kMain, testing::kExchangeKeyA));
  ASSERT_TRUE(testing::InstallContainer(other.root(), kMain, testing::kExchangeKeyB));
  const Bytes plain = Sample(26);
  auto encrypt = [&](const platform::DataRoot& root, std::string_view phrase) {
    CMyCAPI capi(root);
    EXPECT_TRUE(capi.DerivePassPhraseKey(phrase));
    Bytes data = plain;
    data.resize(32);
    std::size_t length = 26;
    EXPECT_TRUE(capi.Encrypt(data.data(), &length, data.size()));
    return data;
  };
  const Bytes a = encrypt(root_.root(), "one.two.three");
  EXPECT_EQ(encrypt(root_.root(), "one.two.three"), a);  // another object, same key
  EXPECT_NE(encrypt(root_.root(), "one.two.threE"), a);
  EXPECT_NE(encrypt(other.root(), "one.two.three"), a);
}

}  // namespace
}  // namespace kex
