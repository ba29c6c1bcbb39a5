// What the server makes of one frame as it arrived from a client.
//
// Thread-safety: ParseClientFrame is a pure function; call it from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gatekeep/protocol/frame_cipher.h"
#include "gatekeep/protocol/frames.h"

namespace kex::gatekeep::protocol {

enum class FrameKind {
  kRequest,        // 512 bytes, command with bit 0x400: queue it
  kTraffic,        // 512 bytes without that bit: refreshes the keep-alive count only
  kUpload,         // 2048 bytes, command 1043: a hosts upload
  kDroppedUpload,  // 2048 bytes with any other command: no effect at all
  kBadLength,      // any other size (a 1024-byte frame from a client too): not a frame
};

struct ClientFrame {
  FrameKind kind = FrameKind::kBadLength;
  // kRequest, kTraffic: the deciphered frame.
  // kUpload: the PASS_DATA the upload becomes: command, length (as sent;
  //   the server sets 360 once it has deciphered the data), application,
  //   linkHandle and connHandle (as sent), cryptFlag, result, version,
  //   dvrId, clientNo (the upload's flag word) and name (cut to 32 bytes
  //   without splitting a UTF-8 character). Every other field is zero.
  // kDroppedUpload, kBadLength: all zero.
  PassData data{};
  // kUpload: the 1950 data bytes as they arrived (deciphered by the frame
  // cipher only). Otherwise zero.
  std::array<std::uint8_t, kUploadDataSize> upload{};
};

// Deciphers and classifies one frame; its length is wire.size(). Reads
// nothing outside `wire`.
ClientFrame ParseClientFrame(const FrameCipher& cipher, std::span<const std::uint8_t> wire);

}  // namespace kex::gatekeep::protocol
