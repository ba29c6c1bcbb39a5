// Frames per second of the frame cipher, and of the ways it could have been
// built, on 512-byte frames in place. Measure a Release build.
//
//   FrameCipher          the cipher as the server uses it (per-thread contexts)
//   AesKeyBehindMutex    one kex::crypto::AesKey shared under a mutex
//   AesKeyPerCall        a fresh kex::crypto::AesKey for every frame
//
// Each runs on 1 and 2 threads; items/s counts frames over all threads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "common/cipher/cipher_keys.h"
#include "common/crypto/aes.h"
#include "gatekeep/protocol/frame_cipher.h"
#include "gatekeep/protocol/frames.h"

namespace {

using kex::gatekeep::protocol::FrameCipher;
using kex::gatekeep::protocol::kFrameSize;

std::vector<std::uint8_t> Frame() {
  std::vector<std::uint8_t> frame(kFrameSize);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return frame;
}

void CountFrames(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameSize));
}

const FrameCipher& SharedCipher() {
  static const FrameCipher cipher = FrameCipher::Create(kex::CipherKeys()).value();
  return cipher;
}

void BM_FrameCipher(benchmark::State& state, bool encipher) {
  const FrameCipher& cipher = SharedCipher();
  std::vector<std::uint8_t> frame = Frame();
  for (auto _ : state) {
    kex::Status s = encipher ? cipher.Encipher(frame, frame) : cipher.Decipher(frame, frame);
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

std::mutex g_mutex;

void BM_AesKeyBehindMutex(benchmark::State& state) {
  static kex::crypto::AesKey key = kex::crypto::AesKey::Create(kex::CipherKeys().frame_key()).value();
  std::vector<std::uint8_t> frame = Frame();
  for (auto _ : state) {
    std::lock_guard lock(g_mutex);
    kex::Status s = key.EncryptEcb(frame, frame);
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

void BM_AesKeyPerCall(benchmark::State& state) {
  const kex::CipherKeys keys;
  std::vector<std::uint8_t> frame = Frame();
  for (auto _ : state) {
    auto key = kex::crypto::AesKey::Create(keys.frame_key());
    if (!key.ok() || !key->EncryptEcb(frame, frame).ok()) state.SkipWithError("AES failed");
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  CountFrames(state);
}

BENCHMARK_CAPTURE(BM_FrameCipher, Encipher, true)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_FrameCipher, Decipher, false)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_AesKeyBehindMutex)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_AesKeyPerCall)->Threads(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
