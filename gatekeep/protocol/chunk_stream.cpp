#include "gatekeep/protocol/chunk_stream.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <string>

namespace kex::gatekeep::protocol {

namespace {

// The pieces of `stream` in frames of type Chunk; `fill` sets the fields
// every piece of the series shares.
template <class Chunk, class Fill>
std::vector<Chunk> Split(std::span<const std::uint8_t> stream, Fill fill) {
  assert(stream.size() <= INT32_MAX);
  constexpr std::size_t kMax = sizeof(Chunk::data);
  std::vector<Chunk> pieces;
  pieces.reserve(std::max<std::size_t>(1, (stream.size() + kMax - 1) / kMax));
  std::size_t done = 0;
  do {
    Chunk piece;
    std::memset(&piece, 0, sizeof(piece));
    fill(piece);
    const std::size_t n = std::min(kMax, stream.size() - done);
    piece.offset = static_cast<std::int32_t>(done);
    piece.pieceLength = static_cast<std::int32_t>(n);
    if (n > 0) std::memcpy(piece.data, stream.data() + done, n);
    if (stream.empty()) piece.total = 0;
    pieces.push_back(piece);
    done += n;
  } while (done < stream.size());
  return pieces;
}

constexpr std::size_t kShortTotalModulus = 65536;

}  // namespace

std::vector<PassChunk1024> SplitStream1024(std::int32_t command, std::int32_t result,
                                           std::span<const std::uint8_t> stream,
                                           std::int32_t total_field) {
  return Split<PassChunk1024>(stream, [&](PassChunk1024& piece) {
    piece.command = command;
    piece.result = result;
    piece.total = total_field;
  });
}

std::vector<PassChunk2048> SplitStream2048(std::int32_t command, std::int32_t result,
                                           std::span<const std::uint8_t> stream,
                                           std::int32_t second_total,
                                           const platform::SystemTime& now) {
  return Split<PassChunk2048>(stream, [&](PassChunk2048& piece) {
    piece.command = command;
    piece.result = result;
    piece.total = static_cast<std::int32_t>(stream.size());
    piece.secondTotal = second_total;
    piece.time = now;
  });
}

PassChunk2048 EmptyPiece2048(std::int32_t command, std::int32_t result, std::int32_t second_total,
                             const platform::SystemTime& now) {
  return SplitStream2048(command, result, {}, second_total, now).front();
}

Status ChunkAssembler::Add(std::span<const std::uint8_t> piece) {
  if (piece.size() == kChunkFrameSize) {
    PassChunk1024 chunk;
    std::memcpy(&chunk, piece.data(), sizeof(chunk));
    return Add(chunk);
  }
  if (piece.size() == kUploadFrameSize) {
    PassChunk2048 chunk;
    std::memcpy(&chunk, piece.data(), sizeof(chunk));
    return Add(chunk);
  }
  return Status::InvalidArgument("stream: a piece of " + std::to_string(piece.size()) +
                                 " bytes; pieces are 1024 or 2048 bytes");
}

Status ChunkAssembler::Add(const PassChunk1024& piece) {
  return Take(sizeof(piece),
              {piece.command, piece.result, piece.total, piece.offset, piece.pieceLength, 0},
              piece.data);
}

Status ChunkAssembler::Add(const PassChunk2048& piece) {
  return Take(sizeof(piece),
              {piece.command, piece.result, piece.total, piece.offset, piece.pieceLength,
               piece.secondTotal},
              piece.data);
}

Status ChunkAssembler::Check(std::size_t frame_size, const Header& h) const {
  auto refuse = [](const std::string& why) { return Status::InvalidArgument("stream: " + why); };
  if (complete_) return refuse("a piece after the stream was complete");
  if (started()) {
    if (frame_size != frame_size_) {
      return refuse("a " + std::to_string(frame_size) + "-byte piece in a stream of " +
                    std::to_string(frame_size_) + "-byte pieces");
    }
    if (h.command != command_ || h.result != result_ || h.total != total_ ||
        h.second_total != second_total_) {
      return refuse("a piece of another stream (command " + std::to_string(h.command) +
                    ", total " + std::to_string(h.total) + ")");
    }
  }
  const bool short_total = started() ? short_total_
                                     : (frame_size == kChunkFrameSize &&
                                        h.command == kCmdGetCamCombination);
  if (h.total < 0 || (short_total && h.total >= static_cast<std::int32_t>(kShortTotalModulus))) {
    return refuse("a total of " + std::to_string(h.total));
  }
  if (h.offset < 0 || static_cast<std::size_t>(h.offset) != bytes_.size()) {
    return refuse("a piece at offset " + std::to_string(h.offset) + " after " +
                  std::to_string(bytes_.size()) + " bytes");
  }
  const std::size_t max = frame_size == kChunkFrameSize ? kPiece1024Max : kPiece2048Max;
  const bool empty_stream = !started() && h.total == 0 && h.piece_length == 0;
  if (!empty_stream && (h.piece_length <= 0 || static_cast<std::size_t>(h.piece_length) > max)) {
    return refuse("a piece length of " + std::to_string(h.piece_length) + " in a " +
                  std::to_string(frame_size) + "-byte piece");
  }
  const std::size_t after = bytes_.size() + static_cast<std::size_t>(h.piece_length);
  if (!short_total) {
    if (after > static_cast<std::size_t>(h.total)) {
      return refuse("pieces beyond the total of " + std::to_string(h.total));
    }
  } else if (!empty_stream) {
    if (after > kCamCombinationMaxBytes) {
      return refuse("a stream of more than " + std::to_string(kCamCombinationMaxBytes) + " bytes");
    }
    const bool ends = after % kShortTotalModulus == static_cast<std::size_t>(h.total);
    if (!ends && static_cast<std::size_t>(h.piece_length) < max) {
      return refuse("a short piece that does not end the stream of total " +
                    std::to_string(h.total));
    }
  }
  return Status::Ok();
}

Status ChunkAssembler::Take(std::size_t frame_size, const Header& h, const std::uint8_t* data) {
  KEX_RETURN_IF_ERROR(Check(frame_size, h));
  if (!started()) {
    frame_size_ = frame_size;
    command_ = h.command;
    result_ = h.result;
    total_ = h.total;
    second_total_ = h.second_total;
    short_total_ = frame_size == kChunkFrameSize && h.command == kCmdGetCamCombination;
  }
  bytes_.insert(bytes_.end(), data, data + h.piece_length);
  if (h.piece_length == 0) {
    complete_ = true;  // the empty stream
  } else if (short_total_) {
    complete_ = bytes_.size() % kShortTotalModulus == static_cast<std::size_t>(total_);
  } else {
    complete_ = bytes_.size() == static_cast<std::size_t>(total_);
  }
  return Status::Ok();
}

}  // namespace kex::gatekeep::protocol
