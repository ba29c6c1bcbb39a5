// Fuzz target for what a peer controls: a frame as it arrives, the login
// payload inside it, and the pieces of a result stream.
//
// Each input is used three ways:
//   1. as it arrives on the wire (any length) through ParseClientFrame;
//   2. when its length is a multiple of 16, as the plain frame a client
//      wrote: enciphered first, so the parser sees the fuzzer's fields;
//   3. as a series of plain stream pieces: the first byte picks 1024- or
//      2048-byte pieces, the rest is cut into pieces of that size (a short
//      tail is handed over as it is).
// Besides the sanitizers, the target aborts when a result breaks its
// contract: a login item outside the payload, a name without its NUL, a
// stream longer than what was accepted, or a finished stream that does not
// survive being split and put together again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "common/cipher/cipher_keys.h"
#include "gatekeep/protocol/chunk_stream.h"
#include "gatekeep/protocol/client_frame.h"
#include "gatekeep/protocol/frame_cipher.h"
#include "gatekeep/protocol/login_payload.h"

namespace {

using namespace kex::gatekeep::protocol;

void Require(bool ok) {
  if (!ok) std::abort();
}

const FrameCipher& Cipher() {
  static const FrameCipher cipher = [] {
    auto c = FrameCipher::Create(kex::CipherKeys());
    Require(c.ok());
    return std::move(c).value();
  }();
  return cipher;
}

void CheckLogin(const PassData& frame) {
  for (std::size_t blob : {std::size_t{0}, std::size_t{1}, std::size_t{48}, kKeyBlobSize,
                           kPayloadSize, kPayloadSize + 1}) {
    auto login = ParseLoginPayload(frame, blob);
    if (!login.ok()) continue;
    Require(frame.length >= 0 && login->auth_id.size() <= 32 &&
            login->auth_password.size() <= 32 && login->key_blob.size() == blob);
    if (blob > 0) {
      Require(login->key_blob.data() >= frame.payload &&
              login->key_blob.data() + blob <= frame.payload + kPayloadSize);
    }
    // What a client builds from these items reads back the same.
    PassData rebuilt = frame;
    if (!BuildLoginPayload(rebuilt, login->auth_id, login->auth_password, login->key_blob,
                           frame.length)
             .ok()) {
      continue;
    }
    auto again = ParseLoginPayload(rebuilt, blob);
    Require(again.ok() && again->auth_id == login->auth_id &&
            again->auth_password == login->auth_password &&
            std::equal(again->key_blob.begin(), again->key_blob.end(), login->key_blob.begin(),
                       login->key_blob.end()));
  }
}

void CheckFrame(std::span<const std::uint8_t> wire) {
  const ClientFrame frame = ParseClientFrame(Cipher(), wire);
  switch (frame.kind) {
    case FrameKind::kRequest:
    case FrameKind::kTraffic:
      Require(wire.size() == kFrameSize);
      break;
    case FrameKind::kUpload:
      Require(wire.size() == kUploadFrameSize && frame.data.command == kCmdSendHostsInfo);
      Require(frame.data.name[kNameFieldSize - 1] == '\0');
      break;
    case FrameKind::kDroppedUpload:
      Require(wire.size() == kUploadFrameSize);
      return;
    case FrameKind::kBadLength:
      Require(wire.size() != kFrameSize && wire.size() != kUploadFrameSize);
      return;
  }
  CheckLogin(frame.data);
}

// Split and put together again: the same bytes, result and total.
template <class Split>
void CheckResplit(const ChunkAssembler& done, Split split) {
  ChunkAssembler again;
  for (const auto& piece : split()) Require(again.Add(piece).ok());
  Require(again.complete() && again.result() == done.result() && again.total() == done.total() &&
          std::equal(again.bytes().begin(), again.bytes().end(), done.bytes().begin(),
                     done.bytes().end()));
}

void CheckStream(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::size_t size = (input[0] & 1) != 0 ? kUploadFrameSize : kChunkFrameSize;
  input = input.subspan(1);
  ChunkAssembler assembler;
  std::size_t accepted = 0;
  for (std::size_t at = 0; at < input.size(); at += size) {
    const auto piece = input.subspan(at, std::min(size, input.size() - at));
    const std::size_t before = assembler.bytes().size();
    if (assembler.Add(piece).ok()) {
      ++accepted;
    } else {
      Require(assembler.bytes().size() == before);
    }
  }
  Require(assembler.bytes().size() <= accepted * kPiece2048Max);
  if (!assembler.complete()) return;
  const auto& a = assembler;
  if (a.frame_size() == kChunkFrameSize) {
    Require(a.command() == kCmdGetCamCombination
                ? a.bytes().size() % 65536 == static_cast<std::size_t>(a.total())
                : a.bytes().size() == static_cast<std::size_t>(a.total()));
    CheckResplit(a, [&] { return SplitStream1024(a.command(), a.result(), a.bytes(), a.total()); });
  } else {
    Require(a.bytes().size() == static_cast<std::size_t>(a.total()));
    CheckResplit(a, [&] {
      return SplitStream2048(a.command(), a.result(), a.bytes(), a.second_total(), {});
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  CheckFrame(input);
  if (size % FrameCipher::kBlockSize == 0 && size <= 2 * kUploadFrameSize) {
    std::vector<std::uint8_t> wire(size);
    Require(Cipher().Encipher(input, wire).ok());
    CheckFrame(wire);
  }
  CheckStream(input);
  return 0;
}
