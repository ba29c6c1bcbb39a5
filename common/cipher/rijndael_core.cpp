#include "common/cipher/rijndael_core.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <type_traits>

namespace kex::cipher_internal {

namespace {

constexpr std::uint8_t XTime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// The S-box, its inverse and one round table per direction. te[a] is the
// column that MixColumns makes of S(a) in row 0 and zeros elsewhere; td[a] the
// column that InvMixColumns makes of S^-1(a). The other rows' tables are byte
// rotations of these.
struct Tables {
  std::uint8_t sbox[256];
  std::uint8_t inv_sbox[256];
  std::uint32_t te[256];
  std::uint32_t td[256];
};

constexpr Tables BuildTables() {
  Tables t{};
  // Powers and logarithms of the generator 3 in GF(2^8).
  std::uint8_t exp[255] = {};
  std::uint8_t log[256] = {};
  std::uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = x;
    log[x] = static_cast<std::uint8_t>(i);
    x = static_cast<std::uint8_t>(x ^ XTime(x));
  }
  auto mul = [&](std::uint8_t a, std::uint8_t b) -> std::uint32_t {
    return (a == 0 || b == 0) ? 0 : exp[(log[a] + log[b]) % 255];
  };
  for (int a = 0; a < 256; ++a) {
    const std::uint8_t inv = a == 0 ? 0 : exp[(255 - log[a]) % 255];
    const std::uint8_t s = static_cast<std::uint8_t>(inv ^ std::rotl(inv, 1) ^ std::rotl(inv, 2) ^
                                                     std::rotl(inv, 3) ^ std::rotl(inv, 4) ^ 0x63);
    t.sbox[a] = s;
    t.inv_sbox[s] = static_cast<std::uint8_t>(a);
  }
  for (int a = 0; a < 256; ++a) {
    const std::uint8_t s = t.sbox[a];
    t.te[a] = mul(s, 2) << 24 | std::uint32_t{s} << 16 | std::uint32_t{s} << 8 | mul(s, 3);
    const std::uint8_t i = t.inv_sbox[a];
    t.td[a] = mul(i, 14) << 24 | mul(i, 9) << 16 | mul(i, 13) << 8 | mul(i, 11);
  }
  return t;
}

constexpr Tables kTables = BuildTables();
static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xed &&
              kTables.sbox[0xff] == 0x16 && kTables.inv_sbox[0x63] == 0x00);

inline std::uint32_t Load(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline void Store(std::uint32_t v, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline std::uint32_t Byte(std::uint32_t w, int row) { return (w >> (24 - 8 * row)) & 0xff; }

std::uint32_t SubWord(std::uint32_t w) {
  const auto& s = kTables.sbox;
  return std::uint32_t{s[Byte(w, 0)]} << 24 | std::uint32_t{s[Byte(w, 1)]} << 16 |
         std::uint32_t{s[Byte(w, 2)]} << 8 | s[Byte(w, 3)];
}

std::uint32_t InvMixColumn(std::uint32_t w) {
  const auto& s = kTables.sbox;
  const auto& td = kTables.td;
  return td[s[Byte(w, 0)]] ^ std::rotr(td[s[Byte(w, 1)]], 8) ^ std::rotr(td[s[Byte(w, 2)]], 16) ^
         std::rotr(td[s[Byte(w, 3)]], 24);
}

// ShiftRows moves row r left by Shift<Nb>(r) columns.
template <int Nb>
constexpr int Shift(int row) {
  return (Nb == 8 && row > 1) ? row + 1 : row;
}

// One block; `in` and `out` may be the same buffer.
template <int Nb>
void EncryptBlock(const std::uint32_t* rk, int nr, const std::uint8_t* in, std::uint8_t* out) {
  const auto& te = kTables.te;
  const auto& sbox = kTables.sbox;
  std::uint32_t s[Nb];
  std::uint32_t t[Nb];
  for (int j = 0; j < Nb; ++j) s[j] = Load(in + 4 * j) ^ rk[j];
  for (int round = 1; round < nr; ++round) {
    rk += Nb;
    for (int j = 0; j < Nb; ++j) {
      t[j] = te[Byte(s[j], 0)] ^ std::rotr(te[Byte(s[(j + Shift<Nb>(1)) % Nb], 1)], 8) ^
             std::rotr(te[Byte(s[(j + Shift<Nb>(2)) % Nb], 2)], 16) ^
             std::rotr(te[Byte(s[(j + Shift<Nb>(3)) % Nb], 3)], 24) ^ rk[j];
    }
    std::copy(t, t + Nb, s);
  }
  rk += Nb;
  for (int j = 0; j < Nb; ++j) {
    const std::uint32_t v = std::uint32_t{sbox[Byte(s[j], 0)]} << 24 |
                            std::uint32_t{sbox[Byte(s[(j + Shift<Nb>(1)) % Nb], 1)]} << 16 |
                            std::uint32_t{sbox[Byte(s[(j + Shift<Nb>(2)) % Nb], 2)]} << 8 |
                            sbox[Byte(s[(j + Shift<Nb>(3)) % Nb], 3)];
    t[j] = v ^ rk[j];
  }
  for (int j = 0; j < Nb; ++j) Store(t[j], out + 4 * j);
}

template <int Nb>
void DecryptBlock(const std::uint32_t* rk, int nr, const std::uint8_t* in, std::uint8_t* out) {
  const auto& td = kTables.td;
  const auto& inv = kTables.inv_sbox;
  std::uint32_t s[Nb];
  std::uint32_t t[Nb];
  for (int j = 0; j < Nb; ++j) s[j] = Load(in + 4 * j) ^ rk[j];
  for (int round = 1; round < nr; ++round) {
    rk += Nb;
    for (int j = 0; j < Nb; ++j) {
      t[j] = td[Byte(s[j], 0)] ^ std::rotr(td[Byte(s[(j + Nb - Shift<Nb>(1)) % Nb], 1)], 8) ^
             std::rotr(td[Byte(s[(j + Nb - Shift<Nb>(2)) % Nb], 2)], 16) ^
             std::rotr(td[Byte(s[(j + Nb - Shift<Nb>(3)) % Nb], 3)], 24) ^ rk[j];
    }
    std::copy(t, t + Nb, s);
  }
  rk += Nb;
  for (int j = 0; j < Nb; ++j) {
    const std::uint32_t v = std::uint32_t{inv[Byte(s[j], 0)]} << 24 |
                            std::uint32_t{inv[Byte(s[(j + Nb - Shift<Nb>(1)) % Nb], 1)]} << 16 |
                            std::uint32_t{inv[Byte(s[(j + Nb - Shift<Nb>(2)) % Nb], 2)]} << 8 |
                            inv[Byte(s[(j + Nb - Shift<Nb>(3)) % Nb], 3)];
    t[j] = v ^ rk[j];
  }
  for (int j = 0; j < Nb; ++j) Store(t[j], out + 4 * j);
}

// Calls f with the block size in columns as a compile-time constant.
template <typename F>
void WithColumns(int nb, F&& f) {
  switch (nb) {
    case 4: f(std::integral_constant<int, 4>{}); break;
    case 6: f(std::integral_constant<int, 6>{}); break;
    case 8: f(std::integral_constant<int, 8>{}); break;
    default: assert(false && "RijndaelCore used without a key");
  }
}

}  // namespace

void RijndaelCore::SetKey(const std::uint8_t* key, std::size_t key_len, std::size_t block_size) {
  assert((key_len == 16 || key_len == 24 || key_len == 32) &&
         (block_size == 16 || block_size == 24 || block_size == 32));
  const int nk = static_cast<int>(key_len / 4);
  nb_ = static_cast<int>(block_size / 4);
  nr_ = std::max(nk, nb_) + 6;
  const int total = nb_ * (nr_ + 1);

  std::uint32_t* w = enc_;
  for (int i = 0; i < nk; ++i) w[i] = Load(key + 4 * i);
  std::uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord(std::rotl(temp, 8)) ^ (std::uint32_t{rcon} << 24);
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }

  // The equivalent inverse cipher runs the round keys backwards, with
  // InvMixColumns applied to those of the inner rounds.
  for (int round = 0; round <= nr_; ++round) {
    for (int j = 0; j < nb_; ++j) {
      const std::uint32_t k = enc_[(nr_ - round) * nb_ + j];
      dec_[round * nb_ + j] = (round == 0 || round == nr_) ? k : InvMixColumn(k);
    }
  }
}

void RijndaelCore::EncryptEcb(const std::uint8_t* in, std::uint8_t* out,
                              std::size_t blocks) const {
  WithColumns(nb_, [&](auto columns) {
    constexpr int kNb = decltype(columns)::value;
    for (std::size_t b = 0; b < blocks; ++b, in += 4 * kNb, out += 4 * kNb) {
      EncryptBlock<kNb>(enc_, nr_, in, out);
    }
  });
}

void RijndaelCore::DecryptEcb(const std::uint8_t* in, std::uint8_t* out,
                              std::size_t blocks) const {
  WithColumns(nb_, [&](auto columns) {
    constexpr int kNb = decltype(columns)::value;
    for (std::size_t b = 0; b < blocks; ++b, in += 4 * kNb, out += 4 * kNb) {
      DecryptBlock<kNb>(dec_, nr_, in, out);
    }
  });
}

void RijndaelCore::EncryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                              std::uint8_t* chain) const {
  WithColumns(nb_, [&](auto columns) {
    constexpr int kNb = decltype(columns)::value;
    constexpr int kBytes = 4 * kNb;
    std::uint8_t x[kBytes];
    for (std::size_t b = 0; b < blocks; ++b, in += kBytes, out += kBytes) {
      for (int k = 0; k < kBytes; ++k) x[k] = in[k] ^ chain[k];
      EncryptBlock<kNb>(enc_, nr_, x, out);
      std::memcpy(chain, out, kBytes);
    }
  });
}

void RijndaelCore::DecryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                              std::uint8_t* chain) const {
  WithColumns(nb_, [&](auto columns) {
    constexpr int kNb = decltype(columns)::value;
    constexpr int kBytes = 4 * kNb;
    std::uint8_t c[kBytes];
    for (std::size_t b = 0; b < blocks; ++b, in += kBytes, out += kBytes) {
      std::memcpy(c, in, kBytes);  // `out` may be `in`
      DecryptBlock<kNb>(dec_, nr_, c, out);
      for (int k = 0; k < kBytes; ++k) out[k] ^= chain[k];
      std::memcpy(chain, c, kBytes);
    }
  });
}

}  // namespace kex::cipher_internal
