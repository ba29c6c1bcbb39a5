#include "common/cipher/rijndael.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hex.h"

namespace kex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Engine = Rijndael::Engine;
using Mode = Rijndael::Mode;

Bytes FromHex(std::string_view hex) { return platform::HexDecode(hex).value(); }

std::string ToHex(std::span<const std::uint8_t> bytes) { return platform::HexEncode(bytes); }

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// A keyless object (whose calls then fail) when the key is refused.
Rijndael Make(const Bytes& key, const Bytes& chain, std::size_t block, Engine engine) {
  Result<Rijndael> r = Rijndael::Create(key, chain, key.size(), block, engine);
  if (!r.ok()) {
    ADD_FAILURE() << r.status().ToString();
    return Rijndael();
  }
  return std::move(r).value();
}

Bytes Run(Rijndael& r, bool encrypt, const Bytes& in, Mode mode) {
  Bytes out(in.size());
  Status s = encrypt ? r.Encrypt(in, out, mode) : r.Decrypt(in, out, mode);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return out;
}
Bytes Enc(Rijndael& r, const Bytes& in, Mode mode) { return Run(r, true, in, mode); }
Bytes Dec(Rijndael& r, const Bytes& in, Mode mode) { return Run(r, false, in, mode); }

const char* EngineName(Engine e) { return e == Engine::kAuto ? "openssl" : "portable"; }

// ---------------------------------------------------------------- known answers

struct KnownAnswer {
  const char* name;
  std::size_t block;
  const char* key;
  const char* plain;
  const char* cipher;
};

constexpr KnownAnswer kKnownAnswers[] = {
    {"FIPS-197 B, AES-128", 16, "2b7e151628aed2a6abf7158809cf4f3c",
     "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS-197 C.1, AES-128", 16, "000102030405060708090a0b0c0d0e0f",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2, AES-192", 16, "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3, AES-256", 16,
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"block 32, key 16", 32, "2b7e151628aed2a6abf7158809cf4f3c",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19"},
    {"block 32, key 32", 32, "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a"},
};

TEST(RijndaelKnownAnswerTest, EcbBothEngines) {
  for (const KnownAnswer& ka : kKnownAnswers) {
    for (Engine engine : {Engine::kAuto, Engine::kPortable}) {
      SCOPED_TRACE(std::string(ka.name) + ", " + EngineName(engine));
      Rijndael r = Make(FromHex(ka.key), {}, ka.block, engine);
      EXPECT_EQ(ToHex(Enc(r, FromHex(ka.plain), Mode::kEcb)), ka.cipher);
      EXPECT_EQ(ToHex(Dec(r, FromHex(ka.cipher), Mode::kEcb)), ka.plain);
    }
  }
}

// SP 800-38A F.2.1/F.2.2 (CBC-AES128).
TEST(RijndaelKnownAnswerTest, CbcAes128BothEngines) {
  const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string cipher =
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
  for (Engine engine : {Engine::kAuto, Engine::kPortable}) {
    SCOPED_TRACE(EngineName(engine));
    Rijndael r = Make(key, iv, 16, engine);
    EXPECT_EQ(ToHex(Enc(r, plain, Mode::kCbc)), cipher);
    r.ResetChain();
    EXPECT_EQ(ToHex(Dec(r, FromHex(cipher), Mode::kCbc)), ToHex(plain));
  }
}

// The portable engine against OpenSSL on frames of the sizes the suite sends.
TEST(RijndaelKnownAnswerTest, PortableMatchesOpenSslOnRandomFrames) {
  std::uint32_t seed = 1;
  for (std::size_t key_len : {16, 24, 32}) {
    for (std::size_t frame : {512, 1024, 2048}) {
      for (Mode mode : {Mode::kEcb, Mode::kCbc}) {
        SCOPED_TRACE("key " + std::to_string(key_len) + ", frame " + std::to_string(frame) +
                     (mode == Mode::kEcb ? ", ECB" : ", CBC"));
        const Bytes key = RandomBytes(key_len, seed++);
        const Bytes iv = RandomBytes(16, seed++);
        const Bytes plain = RandomBytes(frame, seed++);
        Rijndael openssl = Make(key, iv, 16, Engine::kAuto);
        Rijndael portable = Make(key, iv, 16, Engine::kPortable);
        const Bytes cipher = Enc(openssl, plain, mode);
        EXPECT_EQ(ToHex(Enc(portable, plain, mode)), ToHex(cipher));
        EXPECT_EQ(ToHex(portable.chain()), ToHex(openssl.chain()));
        openssl.ResetChain();
        EXPECT_EQ(Dec(openssl, cipher, mode), plain);
      }
    }
  }
}

// The cipher as defined, one step at a time on a byte state, to check the
// table-driven code on the block sizes that have no published vectors here.
Bytes ReferenceEncryptBlock(const Bytes& key, const Bytes& in) {
  auto mul = [](std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    for (; b != 0; b >>= 1, a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0))) {
      if (b & 1) p ^= a;
    }
    return p;
  };
  auto sub = [&](std::uint8_t a) {
    std::uint8_t inv = 0;
    for (int b = 1; b < 256 && a != 0; ++b) {
      if (mul(a, static_cast<std::uint8_t>(b)) == 1) inv = static_cast<std::uint8_t>(b);
    }
    std::uint8_t s = 0x63;
    for (int bit = 0; bit < 8; ++bit) {
      const int v = ((inv >> bit) ^ (inv >> ((bit + 4) % 8)) ^ (inv >> ((bit + 5) % 8)) ^
                     (inv >> ((bit + 6) % 8)) ^ (inv >> ((bit + 7) % 8))) & 1;
      s = static_cast<std::uint8_t>(s ^ (v << bit));
    }
    return s;
  };
  const int nb = static_cast<int>(in.size() / 4);
  const int nk = static_cast<int>(key.size() / 4);
  const int nr = std::max(nb, nk) + 6;
  const int shift[4] = {0, 1, nb == 8 ? 3 : 2, nb == 8 ? 4 : 3};
  // Key expansion into bytes: word i is w[4i..4i+3].
  Bytes w(key);
  std::uint8_t rcon = 1;
  for (int i = nk; i < nb * (nr + 1); ++i) {
    std::uint8_t t[4] = {w[4 * i - 4], w[4 * i - 3], w[4 * i - 2], w[4 * i - 1]};
    if (i % nk == 0) {
      const std::uint8_t t0 = t[0];
      t[0] = static_cast<std::uint8_t>(sub(t[1]) ^ rcon);
      t[1] = sub(t[2]);
      t[2] = sub(t[3]);
      t[3] = sub(t0);
      rcon = mul(rcon, 2);
    } else if (nk > 6 && i % nk == 4) {
      for (auto& b : t) b = sub(b);
    }
    for (int k = 0; k < 4; ++k) w.push_back(w[4 * (i - nk) + k] ^ t[k]);
  }
  Bytes s(in);  // s[r + 4c] is row r of column c
  auto add_round_key = [&](int round) {
    for (int k = 0; k < 4 * nb; ++k) s[k] ^= w[4 * nb * round + k];
  };
  add_round_key(0);
  for (int round = 1; round <= nr; ++round) {
    for (auto& b : s) b = sub(b);
    const Bytes before(s);
    for (int r = 1; r < 4; ++r) {
      for (int c = 0; c < nb; ++c) s[r + 4 * c] = before[r + 4 * ((c + shift[r]) % nb)];
    }
    if (round != nr) {
      for (int c = 0; c < nb; ++c) {
        std::uint8_t col[4] = {s[4 * c], s[4 * c + 1], s[4 * c + 2], s[4 * c + 3]};
        for (int r = 0; r < 4; ++r) {
          s[r + 4 * c] = mul(2, col[r]) ^ mul(3, col[(r + 1) % 4]) ^ col[(r + 2) % 4] ^
                         col[(r + 3) % 4];
        }
      }
    }
    add_round_key(round);
  }
  return s;
}

TEST(RijndaelKnownAnswerTest, PortableMatchesReferenceForAllSizes) {
  for (const KnownAnswer& ka : kKnownAnswers) {  // the reference itself
    EXPECT_EQ(ToHex(ReferenceEncryptBlock(FromHex(ka.key), FromHex(ka.plain))), ka.cipher)
        << ka.name;
  }
  std::uint32_t seed = 100;
  for (std::size_t block : {16, 24, 32}) {
    for (std::size_t key_len : {16, 24, 32}) {
      SCOPED_TRACE("block " + std::to_string(block) + ", key " + std::to_string(key_len));
      const Bytes key = RandomBytes(key_len, seed++);
      const Bytes plain = RandomBytes(block, seed++);
      Rijndael r = Make(key, {}, block, Engine::kPortable);
      EXPECT_EQ(ToHex(Enc(r, plain, Mode::kEcb)), ToHex(ReferenceEncryptBlock(key, plain)));
    }
  }
}

// ------------------------------------------------------------------ round trips

TEST(RijndaelRoundTripTest, AllSizesBothModes) {
  std::uint32_t seed = 200;
  for (std::size_t block : {16, 24, 32}) {
    for (std::size_t key_len : {16, 24, 32}) {
      for (Engine engine : {Engine::kAuto, Engine::kPortable}) {
        if (block != 16 && engine == Engine::kPortable) continue;  // the same code
        for (Mode mode : {Mode::kEcb, Mode::kCbc}) {
          SCOPED_TRACE("block " + std::to_string(block) + ", key " + std::to_string(key_len) +
                       ", " + EngineName(engine) + (mode == Mode::kEcb ? ", ECB" : ", CBC"));
          const Bytes key = RandomBytes(key_len, seed++);
          const Bytes plain = RandomBytes(5 * block, seed++);
          Rijndael r = Make(key, RandomBytes(block, seed++), block, engine);
          const Bytes cipher = Enc(r, plain, mode);
          EXPECT_NE(Slice(cipher, 0, block), Slice(plain, 0, block));
          r.ResetChain();
          EXPECT_EQ(Dec(r, cipher, mode), plain);

          r.ResetChain();
          Bytes data = plain;
          ASSERT_TRUE(r.EncryptInPlace(data, mode).ok());
          EXPECT_EQ(data, cipher);
          r.ResetChain();
          ASSERT_TRUE(r.DecryptInPlace(data, mode).ok());
          EXPECT_EQ(data, plain);
        }
      }
    }
  }
}

// ------------------------------------------------------------ the chain value

struct Config {
  const char* name;
  Engine engine;
  std::size_t key_len;
  std::size_t block;
};

constexpr Config kConfigs[] = {
    {"Aes128OpenSsl", Engine::kAuto, 16, 16},
    {"Aes128Portable", Engine::kPortable, 16, 16},
    {"Block24Key16", Engine::kAuto, 16, 24},
    {"Block32Key32", Engine::kAuto, 32, 32},
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

class RijndaelChainTest : public ::testing::TestWithParam<Config> {
 protected:
  Rijndael Fresh() { return Make(key_, initial_chain_, b_, GetParam().engine); }
  Bytes Block(const Bytes& data, std::size_t i) const { return Slice(data, i * b_, b_); }

  const std::size_t b_ = GetParam().block;
  const Bytes key_ = RandomBytes(GetParam().key_len, 300);
  const Bytes initial_chain_ = RandomBytes(b_, 301);
  const Bytes plain_ = RandomBytes(6 * b_, 302);
};

TEST_P(RijndaelChainTest, StartsFromTheInitialChainValue) {
  Rijndael r = Fresh();
  EXPECT_EQ(Slice(Bytes(r.chain().begin(), r.chain().end()), 0, b_), initial_chain_);
  Bytes first = Block(plain_, 0);
  for (std::size_t k = 0; k < b_; ++k) first[k] ^= initial_chain_[k];
  EXPECT_EQ(Block(Enc(r, plain_, Mode::kCbc), 0), Enc(r, first, Mode::kEcb));
}

TEST_P(RijndaelChainTest, ConsecutiveEncryptsEqualOneOfTheConcatenation) {
  Rijndael whole = Fresh();
  const Bytes expected = Enc(whole, plain_, Mode::kCbc);
  EXPECT_EQ(Bytes(whole.chain().begin(), whole.chain().end()), Block(expected, 5));

  Rijndael pieces = Fresh();
  Bytes data = plain_;
  std::span<std::uint8_t> all(data);
  ASSERT_TRUE(pieces.EncryptInPlace(all.first(2 * b_), Mode::kCbc).ok());
  ASSERT_TRUE(pieces.EncryptInPlace(all.subspan(2 * b_), Mode::kCbc).ok());
  EXPECT_EQ(data, expected);
  EXPECT_EQ(Bytes(pieces.chain().begin(), pieces.chain().end()), Block(expected, 5));
}

TEST_P(RijndaelChainTest, ConsecutiveDecryptsInPlaceContinueTheChain) {
  Rijndael r = Fresh();
  const Bytes cipher = Enc(r, plain_, Mode::kCbc);
  r.ResetChain();
  Bytes data = cipher;
  std::span<std::uint8_t> all(data);
  ASSERT_TRUE(r.DecryptInPlace(all.first(b_), Mode::kCbc).ok());
  ASSERT_TRUE(r.DecryptInPlace(all.subspan(b_, 3 * b_), Mode::kCbc).ok());
  // The chain is the last ciphertext block of the input, not of the output.
  EXPECT_EQ(Bytes(r.chain().begin(), r.chain().end()), Block(cipher, 3));
  ASSERT_TRUE(r.DecryptInPlace(all.subspan(4 * b_), Mode::kCbc).ok());
  EXPECT_EQ(data, plain_);
}

TEST_P(RijndaelChainTest, EarlierOperationChangesOnlyTheFirstDecryptedBlock) {
  Rijndael r = Fresh();
  const Bytes cipher = Enc(r, plain_, Mode::kCbc);  // leaves the chain moved on
  const Bytes decrypted = Dec(r, cipher, Mode::kCbc);
  EXPECT_NE(Block(decrypted, 0), Block(plain_, 0));
  EXPECT_EQ(Slice(decrypted, b_, 5 * b_), Slice(plain_, b_, 5 * b_));

  r.ResetChain();
  EXPECT_EQ(Dec(r, cipher, Mode::kCbc), plain_);
}

TEST_P(RijndaelChainTest, EcbNeitherUsesNorChangesTheChain) {
  Rijndael fresh = Fresh();
  const Bytes expected = Enc(fresh, plain_, Mode::kEcb);
  EXPECT_EQ(Block(expected, 0), Enc(fresh, Block(plain_, 0), Mode::kEcb));  // no chaining

  Rijndael r = Fresh();
  Enc(r, plain_, Mode::kCbc);
  const Bytes chain_before(r.chain().begin(), r.chain().end());
  EXPECT_EQ(Enc(r, plain_, Mode::kEcb), expected);
  EXPECT_EQ(Dec(r, expected, Mode::kEcb), plain_);
  EXPECT_EQ(Bytes(r.chain().begin(), r.chain().end()), chain_before);
}

// ------------------------------------------------------------------- refusals

TEST_P(RijndaelChainTest, RefusesBadLengthsWithoutWriting) {
  struct Case {
    const char* name;
    std::size_t in;
    std::size_t out;
  };
  const Case cases[] = {
      {"one byte", 1, 1},
      {"block plus one", b_ + 1, b_ + 1},
      {"two blocks less one", 2 * b_ - 1, 2 * b_},
      {"output too short", 2 * b_, 2 * b_ - 1},
  };
  Rijndael r = Fresh();
  Enc(r, plain_, Mode::kCbc);
  const Bytes chain(r.chain().begin(), r.chain().end());
  for (const Case& c : cases) {
    for (Mode mode : {Mode::kEcb, Mode::kCbc}) {
      for (bool encrypt : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (mode == Mode::kEcb ? ", ECB" : ", CBC") +
                     (encrypt ? ", encrypt" : ", decrypt"));
        const Bytes in = Slice(plain_, 0, c.in);
        Bytes out(c.out, 0xa5);
        Status s = encrypt ? r.Encrypt(in, out, mode) : r.Decrypt(in, out, mode);
        EXPECT_EQ(s.code(), Status::Code::kInvalidArgument) << s.ToString();
        EXPECT_EQ(out, Bytes(c.out, 0xa5));
        EXPECT_EQ(Bytes(r.chain().begin(), r.chain().end()), chain);
      }
    }
  }

  Bytes buffer = plain_;
  std::span<std::uint8_t> all(buffer);
  EXPECT_EQ(r.Encrypt(all.first(2 * b_), all.subspan(b_, 2 * b_), Mode::kCbc).code(),
            Status::Code::kInvalidArgument);
  EXPECT_EQ(buffer, plain_);

  EXPECT_TRUE(r.Encrypt({}, {}, Mode::kCbc).ok());
  EXPECT_EQ(Bytes(r.chain().begin(), r.chain().end()), chain);
}

INSTANTIATE_TEST_SUITE_P(Configs, RijndaelChainTest, ::testing::ValuesIn(kConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RijndaelMakeKeyTest, RefusesBadSizesAndLeavesNoKey) {
  struct Case {
    const char* name;
    std::size_t key_len;
    std::size_t block;
    std::size_t key_bytes;
    std::size_t chain_bytes;
  };
  constexpr Case kCases[] = {
      {"key length 0", 0, 16, 16, 0},
      {"key length 20", 20, 16, 20, 0},
      {"key length 64", 64, 16, 64, 0},
      {"block size 8", 16, 8, 16, 0},
      {"block size 48", 16, 48, 16, 0},
      {"key shorter than its length", 32, 16, 16, 0},
      {"chain shorter than the block", 16, 32, 16, 16},
  };
  for (const Case& c : kCases) {
    for (Engine engine : {Engine::kAuto, Engine::kPortable}) {
      SCOPED_TRACE(std::string(c.name) + ", " + EngineName(engine));
      Rijndael r = Make(RandomBytes(16, 1), {}, 16, engine);
      ASSERT_TRUE(r.has_key());
      Status s = r.MakeKey(RandomBytes(c.key_bytes, 2), RandomBytes(c.chain_bytes, 3), c.key_len,
                           c.block, engine);
      EXPECT_EQ(s.code(), Status::Code::kInvalidArgument) << s.ToString();
      EXPECT_FALSE(r.has_key());
      Bytes data(32);
      EXPECT_EQ(r.EncryptInPlace(data, Mode::kEcb).code(), Status::Code::kInvalidArgument);
    }
  }
}

TEST(RijndaelMakeKeyTest, MovedFromObjectHasNoKey) {
  Rijndael a = Make(RandomBytes(16, 1), {}, 16, Engine::kAuto);
  Rijndael b = std::move(a);
  Bytes data(16);
  EXPECT_TRUE(b.EncryptInPlace(data, Mode::kEcb).ok());
  EXPECT_FALSE(a.has_key());  // NOLINT(bugprone-use-after-move): the contract under test
  EXPECT_EQ(a.EncryptInPlace(data, Mode::kEcb).code(), Status::Code::kInvalidArgument);
}

}  // namespace
}  // namespace kex
