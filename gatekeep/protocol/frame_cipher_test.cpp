/*
 * Tests FrameCipher against fixed AES vectors, its refusal of bad buffers, the agreement of its
 * whole-frame templates with the span calls, and its use from many threads at once. Keys come
 * either from default CipherKeys or from a ciphers.ini written into a temporary root and read by
 * CipherKeys::Load.
 */
#include "gatekeep/protocol/frame_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gatekeep/protocol/frames.h"
#include "platform/hex.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Assumes the literal is valid hex.
Bytes Hex(std::string_view hex) { return platform::HexDecode(hex).value(); }

// Uses EXPECT rather than ASSERT because the helper returns a value. The failing status is
// printed.
FrameCipher DefaultCipher() {
  Result<FrameCipher> cipher = FrameCipher::Create(CipherKeys());
  EXPECT_TRUE(cipher.ok()) << cipher.status().ToString();
  return std::move(cipher).value();
}

// AES-128 of "0123456789abcdef" under the key "Lanternfe(Q)8157"; every
// block is enciphered on its own, so equal blocks give equal ciphertext.
TEST(FrameCipherTest, DefaultKeyMatchesKnownVector) {
  const FrameCipher cipher = DefaultCipher();
  // Two equal 16-byte blocks: with no chaining, both must encipher to the same block.
  const std::string text = "0123456789abcdef0123456789abcdef";
  const Bytes plain(text.begin(), text.end());
  Bytes wire(plain.size());
  ASSERT_TRUE(cipher.Encipher(plain, wire).ok());
  const Bytes block = Hex("0148b5bedc54ef67fb2f29559ed98205");
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 16), block);
  EXPECT_EQ(Bytes(wire.begin() + 16, wire.end()), block);

  // Deciphering the result must give back the plain text.
  Bytes back(wire.size());
  ASSERT_TRUE(cipher.Decipher(wire, back).ok());
  EXPECT_EQ(back, plain);
}

// The key comes from the FrameKey setting: with the key of the AES
// standard's example, its vector comes out.
TEST(FrameCipherTest, UsesTheFrameKeySetting) {
  testing::TempRoot root;
  // The file is written before Load reads it, and FrameKey holds 16 bytes as hex.
  std::ofstream(root.path() / "ciphers.ini")
      << "[Ciphers]\nFrameKey=000102030405060708090a0b0c0d0e0f\n";
  Result<CipherKeys> keys = CipherKeys::Load(root.root());
  ASSERT_TRUE(keys.ok()) << keys.status().ToString();
  Result<FrameCipher> cipher = FrameCipher::Create(*keys);
  ASSERT_TRUE(cipher.ok());
  Bytes block = Hex("00112233445566778899aabbccddeeff");
  ASSERT_TRUE(cipher->Encipher(block, block).ok());  // in place
  EXPECT_EQ(block, Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(FrameCipherTest, RefusesBadBuffersWithoutWriting) {
  const FrameCipher cipher = DefaultCipher();
  // Filled with 0xa5, so any write by a refused call would show.
  Bytes buffer(64, 0xa5);
  const std::span<std::uint8_t> all(buffer);
  // 17 bytes is not a multiple of 16.
  EXPECT_EQ(cipher.Encipher(Bytes(17), all).code(), Status::Code::kInvalidArgument);
  // A 48-byte input into a 32-byte output is too small.
  EXPECT_EQ(cipher.Decipher(Bytes(48), all.first(32)).code(), Status::Code::kInvalidArgument);
  // Overlapping but not in place.
  EXPECT_EQ(cipher.Encipher(all.first(32), all.subspan(16)).code(),
            Status::Code::kInvalidArgument);
  // None of the three refused calls changed a byte.
  EXPECT_EQ(buffer, Bytes(64, 0xa5));
}

TEST(FrameCipherTest, WholeFramesRoundTrip) {
  const FrameCipher cipher = DefaultCipher();
  PassData frame = MakePassData({2024, 2, 4, 29, 23, 59, 58, 999});
  frame.command = kCmdLogin;
  // The template returns a std::array of sizeof(PassData), which is 512 bytes.
  const std::array<std::uint8_t, kFrameSize> wire = cipher.Encipher(frame);
  Bytes expected(kFrameSize);
  // The same bytes through the span call must give identical ciphertext.
  ASSERT_TRUE(cipher.Encipher({reinterpret_cast<const std::uint8_t*>(&frame), sizeof(frame)},
                              expected)
                  .ok());
  EXPECT_EQ(Bytes(wire.begin(), wire.end()), expected);
  // The std::array converts to the fixed-extent span that the template takes.
  const PassData back = cipher.Decipher<PassData>(wire);
  // PassData is packed, so comparing all 512 bytes compares every field.
  EXPECT_EQ(std::memcmp(&back, &frame, sizeof(frame)), 0);
}

// Many threads share one cipher (and a second one with another key) and must
// each get exactly the bytes a single thread gets.
TEST(FrameCipherTest, SharedByManyThreadsAtOnce) {
  const FrameCipher cipher = DefaultCipher();
  testing::TempRoot root;
  std::ofstream(root.path() / "ciphers.ini")
      << "[Ciphers]\nFrameKey=00112233445566778899aabbccddeeff\n";
  Result<CipherKeys> other_keys = CipherKeys::Load(root.root());
  ASSERT_TRUE(other_keys.ok());
  // A second cipher with another key checks that per-thread contexts of different keys do not mix.
  Result<FrameCipher> other = FrameCipher::Create(*other_keys);
  ASSERT_TRUE(other.ok());

  constexpr int kThreads = 6;
  constexpr int kRounds = 2000;
  std::vector<Bytes> plain(kThreads, Bytes(kUploadFrameSize));
  std::vector<Bytes> expected(kThreads, Bytes(kUploadFrameSize));
  std::vector<Bytes> expected_other(kThreads, Bytes(kUploadFrameSize));
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < plain[t].size(); ++i) {
      // Adding t*13 gives each thread its own plain text.
      plain[t][i] = static_cast<std::uint8_t>(i * 7 + t * 13);
    }
    ASSERT_TRUE(cipher.Encipher(plain[t], expected[t]).ok());
    ASSERT_TRUE(other->Encipher(plain[t], expected_other[t]).ok());
  }
  // If both keys gave the same ciphertext, alternating between them would prove nothing.
  ASSERT_NE(expected[0], expected_other[0]);

  // Failures are counted in an atomic from every thread and checked once after all joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Bytes buffer(kUploadFrameSize);
      for (int round = 0; round < kRounds; ++round) {
        // Even rounds use the default cipher and odd rounds the other, so each thread keeps
        // switching keys.
        const FrameCipher& c = round % 2 == 0 ? cipher : *other;
        const Bytes& want = round % 2 == 0 ? expected[t] : expected_other[t];
        // Short-circuits at the first failing step. The decipher runs in place on buffer.
        bool ok = c.Encipher(plain[t], buffer).ok() && buffer == want &&
                  c.Decipher(buffer, buffer).ok() && buffer == plain[t];
        if (!ok) failures.fetch_add(1);
      }
    });
  }
  // All threads must finish before failures is read.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace kex::gatekeep::protocol
