/*
 * Cuts one connection's byte stream into length-prefixed frames. Reads land in Space() and
 * Commit() records them. Next() hands out whole frames in place, and unfinished bytes move to the
 * front only when more space is asked for.
 */
#include "sockpool/frame_buffer.h"

#include <cassert>
#include <cstring>

namespace kex::sockpool::internal {

std::span<uint8_t> FrameBuffer::Space() {
  if (begin_ > 0) {
    // This move is why a kFrame's data pointer becomes invalid at the next Space().
    std::memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  return std::span<uint8_t>(bytes_).subspan(end_);
}

void FrameBuffer::Commit(std::size_t n) {
  assert(n <= kCapacity - end_);
  end_ += n;
}

FrameBuffer::Piece FrameBuffer::Next() {
  const std::size_t held = end_ - begin_;
  if (held < kLengthPrefixSize) return {Piece::Kind::kNeedMore, nullptr, 0};
  const uint32_t length = GetLengthPrefix(bytes_.data() + begin_);
  if (!IsFrameLength(length)) return {Piece::Kind::kBadLength, nullptr, length};
  if (held < kLengthPrefixSize + length) return {Piece::Kind::kNeedMore, nullptr, 0};
  const uint8_t* data = bytes_.data() + begin_ + kLengthPrefixSize;
  begin_ += kLengthPrefixSize + length;
  return {Piece::Kind::kFrame, data, length};
}

}  // namespace kex::sockpool::internal
