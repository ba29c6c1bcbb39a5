// Results longer than one PASS_DATA payload travel as a series of
// PASS_CHUNK_DATA pieces (commands 1033 and 1048 in 1024-byte pieces, 1039
// and 1042 in 2048-byte pieces). The server cuts the stream with
// SplitStream*; a client puts it back together with ChunkAssembler.
//
// Piece n carries the stream bytes from `offset` = the bytes carried by the
// pieces before it; its `pieceLength` is min(remaining, 1000) in 1024-byte
// pieces and min(remaining, 2000) in 2048-byte pieces. An empty stream is one
// piece whose total, offset and piece length are 0.
//
// The reply of command 1047 is a single 2048-byte PASS_CHUNK_DATA whose
// header fields carry other values (dvrId, clientNo, record length); it is
// read as it is, not through ChunkAssembler.
//
// Thread-safety: the functions are pure; a ChunkAssembler belongs to one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gatekeep/protocol/frames.h"
#include "platform/clock.h"
#include "platform/status.h"

namespace kex::gatekeep::protocol {

inline constexpr std::size_t kPiece1024Max = sizeof(PassChunk1024::data);  // 1000
inline constexpr std::size_t kPiece2048Max = sizeof(PassChunk2048::data);  // 2000

// Command 1033 streams at most 65536 two-byte entries (the server's buffer).
inline constexpr std::size_t kCamCombinationMaxBytes = 65536 * 2;

// The pieces of `stream` in 1024-byte frames. Every piece's `total` is
// `total_field`: callers pass stream.size(), except command 1033, whose total
// travels as a 16-bit value (static_cast<uint16_t>(stream.size())). An empty
// stream gives one piece with total, offset and length 0.
// REQUIRES: stream.size() <= INT32_MAX.
std::vector<PassChunk1024> SplitStream1024(std::int32_t command, std::int32_t result,
                                           std::span<const std::uint8_t> stream,
                                           std::int32_t total_field);

// The pieces of `stream` in 2048-byte frames: total = stream.size(),
// secondTotal = `second_total`, time = `now` in every piece. An empty stream
// gives EmptyPiece2048.
// REQUIRES: stream.size() <= INT32_MAX.
std::vector<PassChunk2048> SplitStream2048(std::int32_t command, std::int32_t result,
                                           std::span<const std::uint8_t> stream,
                                           std::int32_t second_total,
                                           const platform::SystemTime& now);

// The single piece of an empty or failed 2048-byte stream: total, offset and
// piece length 0.
PassChunk2048 EmptyPiece2048(std::int32_t command, std::int32_t result, std::int32_t second_total,
                             const platform::SystemTime& now);

// Puts the pieces of one stream back together on the client's side.
//
// The first piece fixes the stream's frame size (1024 or 2048), command,
// result, total and (2048) second total; every later piece must repeat them
// and continue the stream: its offset is the number of bytes received so far
// and its piece length lies between 1 and the frame's maximum (1000 or
// 2000). Only a first piece with total 0 may carry nothing (the empty
// stream). A refused piece leaves the assembler as it was.
//
// When is the stream complete?
// - Normally when the bytes received reach `total`; a piece that would go
//   past it is refused.
// - Command 1033 carries its total as a 16-bit value, so a stream of 65536
//   bytes or more says less than its length. It is complete at the first
//   piece after which the bytes received, taken modulo 65536, equal the
//   total: the shortest stream the total allows. The server sends full
//   pieces until the last one, so a shorter piece that does not complete the
//   stream is refused, as is a stream that grows past the server's buffer
//   (kCamCombinationMaxBytes). Streams up to 65535 bytes (32767 entries) are
//   always read exactly; a longer one is taken as complete too early only
//   when its length modulo 65536 is a multiple of 1000 (such as 66536 bytes),
//   and its remaining pieces are then refused.
class ChunkAssembler {
 public:
  // Takes the next deciphered piece: 1024 or 2048 bytes. InvalidArgument for
  // any other size, a piece that does not belong to or continue the stream
  // (see above), or any piece once the stream is complete.
  Status Add(std::span<const std::uint8_t> piece);
  Status Add(const PassChunk1024& piece);
  Status Add(const PassChunk2048& piece);

  // Starts over for a new stream.
  void Reset() { *this = ChunkAssembler(); }

  bool started() const { return frame_size_ != 0; }
  bool complete() const { return complete_; }
  // Of the first piece; 0 before it.
  std::size_t frame_size() const { return frame_size_; }
  std::int32_t command() const { return command_; }
  std::int32_t result() const { return result_; }
  std::int32_t total() const { return total_; }
  std::int32_t second_total() const { return second_total_; }  // 2048-byte pieces only
  // The bytes received so far; the whole stream once complete().
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  struct Header {
    std::int32_t command;
    std::int32_t result;
    std::int32_t total;
    std::int32_t offset;
    std::int32_t piece_length;
    std::int32_t second_total;
  };
  Status Take(std::size_t frame_size, const Header& h, const std::uint8_t* data);
  Status Check(std::size_t frame_size, const Header& h) const;

  std::size_t frame_size_ = 0;
  std::int32_t command_ = 0;
  std::int32_t result_ = 0;
  std::int32_t total_ = 0;
  std::int32_t second_total_ = 0;
  bool short_total_ = false;  // command 1033: the total is 16 bits
  bool complete_ = false;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kex::gatekeep::protocol
