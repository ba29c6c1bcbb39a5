// Frames per second of the suite's ciphers on 512-byte frames.
//
//   Rijndael16Ecb          kex::Rijndael, 16-byte blocks, ECB (goes to OpenSSL)
//   RijndaelPortable16Ecb  the same through the portable engine
//   EvpAes128Ecb           OpenSSL's EVP interface directly, one reused context
//   Rijndael32Ecb          kex::Rijndael, 32-byte blocks and key, ECB
//
// Each reports items/s (frames per second) and bytes/s.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/cipher/rijndael.h"

namespace {

constexpr std::size_t kFrameSize = 512;

std::vector<std::uint8_t> Frame() {
  std::vector<std::uint8_t> frame(kFrameSize);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return frame;
}

void CountFrames(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameSize));
}

void BM_Rijndael(benchmark::State& state, std::size_t block, kex::Rijndael::Engine engine,
                 bool encrypt) {
  const std::array<std::uint8_t, 32> key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                            17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                            31, 32};
  auto cipher = kex::Rijndael::Create(key, {}, block, block, engine);
  if (!cipher.ok()) {
    state.SkipWithError(cipher.status().ToString().c_str());
    return;
  }
  std::vector<std::uint8_t> frame = Frame();
  for (auto _ : state) {
    kex::Status s = encrypt ? cipher->EncryptInPlace(frame, kex::Rijndael::Mode::kEcb)
                            : cipher->DecryptInPlace(frame, kex::Rijndael::Mode::kEcb);
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

void BM_EvpAes128Ecb(benchmark::State& state, bool encrypt) {
  const std::array<std::uint8_t, 16> key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                                encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    state.SkipWithError("EVP set-up failed");
    return;
  }
  std::vector<std::uint8_t> frame = Frame();
  for (auto _ : state) {
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), frame.data(), &written, frame.data(),
                         static_cast<int>(frame.size())) != 1) {
      state.SkipWithError("EVP_CipherUpdate failed");
    }
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

using Engine = kex::Rijndael::Engine;
BENCHMARK_CAPTURE(BM_Rijndael, Rijndael16Ecb_Encrypt, 16, Engine::kAuto, true);
BENCHMARK_CAPTURE(BM_Rijndael, Rijndael16Ecb_Decrypt, 16, Engine::kAuto, false);
BENCHMARK_CAPTURE(BM_Rijndael, RijndaelPortable16Ecb_Encrypt, 16, Engine::kPortable, true);
BENCHMARK_CAPTURE(BM_Rijndael, RijndaelPortable16Ecb_Decrypt, 16, Engine::kPortable, false);
BENCHMARK_CAPTURE(BM_EvpAes128Ecb, EvpAes128Ecb_Encrypt, true);
BENCHMARK_CAPTURE(BM_EvpAes128Ecb, EvpAes128Ecb_Decrypt, false);
BENCHMARK_CAPTURE(BM_Rijndael, Rijndael32Ecb_Encrypt, 32, Engine::kAuto, true);
BENCHMARK_CAPTURE(BM_Rijndael, Rijndael32Ecb_Decrypt, 32, Engine::kAuto, false);

}  // namespace

BENCHMARK_MAIN();
