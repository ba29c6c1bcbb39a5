#include "common/kwcrypto/kwcrypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/kwcrypto/client_key.h"
#include "common/kwcrypto/key_blob.h"

namespace kex::kwcrypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kKeyFlags = 0x04000000;  // what the server passes: 1024 bits
constexpr std::size_t kPayloadSize = 375;

struct BufferDeleter {
  void operator()(KwCryptBuffer* b) const { KwFreeCryptBuffer(b); }
};
using Buffer = std::unique_ptr<KwCryptBuffer, BufferDeleter>;

Bytes BytesOf(const Buffer& b) { return Bytes(b->data, b->data + b->length); }

Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
  return out;
}

// A server key slot, as listening in secure mode fills it.
class KwCryptoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KwInstallCryptEnpack());
    ASSERT_NE(IsSupportKwCryp(0), 0);
    context_ = KwCrypInit(0, 0);
    ASSERT_NE(context_, 0u);
    key_ = KwCryptGenKey(context_, kKeyFlags);
    ASSERT_NE(key_, 0u);
    std::int32_t length = static_cast<std::int32_t>(blob_.size());
    ASSERT_NE(KwExportPublicKey(key_, &length, blob_.data()), 0);
    ASSERT_EQ(length, 148);
  }
  void TearDown() override {
    KwCryptDestroyKey(key_);
    KwCrypUninit(context_);
  }

  std::uint32_t context_ = 0;
  std::uint32_t key_ = 0;
  KeyBlob blob_{};
};

TEST_F(KwCryptoTest, BlobLayout) {
  const Bytes header = {'K', 'W', 'X', '1', 1, 0, 0, 0, 32, 0, 0, 0};
  EXPECT_EQ(Bytes(blob_.begin(), blob_.begin() + 12), header);
  EXPECT_TRUE(std::all_of(blob_.begin() + 44, blob_.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_FALSE(std::all_of(blob_.begin() + 12, blob_.begin() + 44,
                           [](std::uint8_t b) { return b == 0; }));
}

// Requests: the client seals to the server's blob, the server opens with its
// key. Replies: the server seals to the client's blob, the client opens.
TEST_F(KwCryptoTest, RoundTripsBothWays) {
  Result<ClientKey> client = ClientKey::Create();
  ASSERT_TRUE(client.ok()) << client.status().ToString();

  for (std::size_t size : {0, 1, 300}) {
    const Bytes request = Pattern(size, 3);
    Result<Bytes> sealed = ClientKey::SealTo(blob_, request);
    ASSERT_TRUE(sealed.ok());
    ASSERT_EQ(sealed->size(), size + 48);
    Buffer plain(KwDecrypt(key_, sealed->data(), static_cast<std::int32_t>(sealed->size())));
    ASSERT_NE(plain, nullptr) << size;
    EXPECT_EQ(BytesOf(plain), request);
  }

  // The longest reply the server seals still fits the payload.
  const Bytes reply = Pattern(250, 9);
  Buffer box(KwEncryptByKey(context_, client->blob().data(), 148, reply.data(), 250));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->length, 298);
  EXPECT_LE(static_cast<std::size_t>(box->length), kPayloadSize);
  Result<Bytes> opened = client->Open(BytesOf(box));
  ASSERT_TRUE(opened.ok()) << opened.status().ToString();
  EXPECT_EQ(*opened, reply);
}

TEST_F(KwCryptoTest, ChangedOrForeignBoxesDoNotOpen) {
  const Bytes request = Pattern(100, 1);
  const Bytes sealed = ClientKey::SealTo(blob_, request).value();
  // A byte changed in the sender's public key, the ciphertext and the tag.
  for (std::size_t at : {0, 31, 32, 47, 48, 147}) {
    Bytes tampered = sealed;
    tampered[at] ^= 0x01;
    EXPECT_EQ(KwDecrypt(key_, tampered.data(), static_cast<std::int32_t>(tampered.size())),
              nullptr)
        << at;
  }
  EXPECT_EQ(KwDecrypt(key_, sealed.data(), 47), nullptr);  // cut short
  EXPECT_EQ(KwDecrypt(key_, sealed.data(), -1), nullptr);

  // Sealed to another key.
  const std::uint32_t other = KwCryptGenKey(context_, kKeyFlags);
  ASSERT_NE(other, 0u);
  EXPECT_EQ(KwDecrypt(other, sealed.data(), static_cast<std::int32_t>(sealed.size())), nullptr);
  KwCryptDestroyKey(other);

  Result<ClientKey> client = ClientKey::Create();
  ASSERT_TRUE(client.ok());
  Buffer box(KwEncryptByKey(context_, client->blob().data(), 148, request.data(), 100));
  Bytes bad = BytesOf(box);
  bad.back() ^= 0x80;
  EXPECT_EQ(client->Open(bad).status().code(), Status::Code::kCorruption);
}

TEST_F(KwCryptoTest, RefusesMalformedBlobs) {
  struct Case {
    const char* what;
    Bytes blob;
  };
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes b(blob_.begin(), blob_.end());
    b[at] = value;
    return b;
  };
  Bytes zero_key(blob_.begin(), blob_.end());
  for (std::size_t i = 12; i < 44 && i < zero_key.size(); ++i) zero_key[i] = 0;
  const Case cases[] = {
      {"magic", changed(3, '2')},
      {"algorithm 2", changed(4, 2)},
      {"key length 31", changed(8, 31)},
      {"padding", changed(147, 1)},
      {"147 bytes", Bytes(blob_.begin(), blob_.end() - 1)},
      {"149 bytes", [&] {
         Bytes b(blob_.begin(), blob_.end());
         b.push_back(0);
         return b;
       }()},
      {"all-zero key", zero_key},
  };
  const Bytes data = Pattern(16, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(KwEncryptByKey(context_, c.blob.data(), static_cast<std::int32_t>(c.blob.size()),
                             data.data(), 16),
              nullptr)
        << c.what;
    EXPECT_EQ(ClientKey::SealTo(c.blob, data).status().code(), Status::Code::kInvalidArgument)
        << c.what;
  }
}

TEST_F(KwCryptoTest, HandlesAreCheckedAndForgotten) {
  const Bytes data = Pattern(16, 0);
  EXPECT_EQ(KwCryptGenKey(0, kKeyFlags), 0u);
  EXPECT_EQ(KwCryptGenKey(key_, kKeyFlags), 0u);  // a key is not a context
  EXPECT_EQ(KwEncryptByKey(key_, blob_.data(), 148, data.data(), 16), nullptr);

  // Export: the room is checked; a null blob asks for the length.
  std::array<std::uint8_t, 148> out{};
  std::int32_t length = 147;
  EXPECT_EQ(KwExportPublicKey(key_, &length, out.data()), 0);
  EXPECT_EQ(length, 148);
  EXPECT_EQ(out, (std::array<std::uint8_t, 148>{}));
  length = 0;
  EXPECT_NE(KwExportPublicKey(key_, &length, nullptr), 0);
  EXPECT_EQ(length, 148);
  EXPECT_EQ(KwExportPublicKey(context_, &length, out.data()), 0);  // not a key
  EXPECT_EQ(KwExportPublicKey(key_, nullptr, out.data()), 0);

  // Uninit forgets the context and the keys made in it.
  const std::uint32_t context = KwCrypInit(0, 0);
  const std::uint32_t key = KwCryptGenKey(context, kKeyFlags);
  ASSERT_NE(key, 0u);
  const Bytes sealed = ClientKey::SealTo(blob_, data).value();
  KwCrypUninit(context);
  length = 148;
  EXPECT_EQ(KwExportPublicKey(key, &length, out.data()), 0);
  EXPECT_EQ(KwEncryptByKey(context, blob_.data(), 148, data.data(), 16), nullptr);

  KwCryptDestroyKey(key_);
  EXPECT_EQ(KwDecrypt(key_, sealed.data(), static_cast<std::int32_t>(sealed.size())), nullptr);
  KwFreeCryptBuffer(nullptr);
}

// Several threads make, use and drop contexts and keys at once; every handle
// given out is nonzero and distinct.
TEST(KwCryptoThreadsTest, HandlesFromSeveralThreads) {
  ASSERT_TRUE(KwInstallCryptEnpack());
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::vector<std::uint32_t>> handles(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::uint32_t context = KwCrypInit(0, 0);
      handles[t].push_back(context);
      const Bytes data = Pattern(64, static_cast<std::uint8_t>(t));
      for (int i = 0; i < kKeys; ++i) {
        const std::uint32_t key = KwCryptGenKey(context, kKeyFlags);
        handles[t].push_back(key);
        KeyBlob blob{};
        std::int32_t length = 148;
        Buffer box;
        if (KwExportPublicKey(key, &length, blob.data()) != 0) {
          box.reset(KwEncryptByKey(context, blob.data(), length, data.data(), 64));
        }
        Buffer plain(box ? KwDecrypt(key, box->data, box->length) : nullptr);
        if (!plain || BytesOf(plain) != data) ++failures[t];
      }
      for (std::size_t i = 1; i < handles[t].size(); ++i) KwCryptDestroyKey(handles[t][i]);
      KwCrypUninit(context);
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<std::uint32_t> seen;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    for (std::uint32_t h : handles[t]) {
      EXPECT_NE(h, 0u);
      EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
    }
  }
}

}  // namespace
}  // namespace kex::kwcrypto
