/*
 * Checks that FrameBuffer gives the same frames however the stream is split into reads, and that a
 * bad length prefix is reported as soon as its four bytes arrive. Feed() drives the buffer the way
 * a connection does.
 */
#include "sockpool/frame_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sockpool/testing/test_peer.h"

namespace kex::sockpool::internal {
namespace {

using Kind = FrameBuffer::Piece::Kind;
using sockpool::testing::Framed;
using sockpool::testing::PatternFrame;

// Feeds `stream` in reads of at most `read_size` bytes (as much as Space()
// allows) and collects the frames; stops at a bad length.
struct Cut {
  std::vector<std::vector<uint8_t>> frames;
  bool bad = false;
  uint32_t bad_length = 0;
  bool left_partial = false;
};
// Each pass copies at most read_size bytes, then calls Next() until kNeedMore, so one read may
// yield several frames. At the end, left_partial records whether bytes of an unfinished frame
// remain.
Cut Feed(const std::vector<uint8_t>& stream, std::size_t read_size) {
  Cut cut;
  FrameBuffer buffer;
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::span<uint8_t> space = buffer.Space();
    // With an empty Space(), n would be 0 and `at` would never advance, so the loop would not end.
    EXPECT_FALSE(space.empty());
    const std::size_t n = std::min({read_size, space.size(), stream.size() - at});
    std::memcpy(space.data(), stream.data() + at, n);
    buffer.Commit(n);
    at += n;
    for (;;) {
      const FrameBuffer::Piece piece = buffer.Next();
      if (piece.kind == Kind::kNeedMore) break;
      if (piece.kind == Kind::kBadLength) {
        cut.bad = true;
        cut.bad_length = piece.length;
        return cut;
      }
      cut.frames.emplace_back(piece.data, piece.data + piece.length);
    }
  }
  cut.left_partial = !buffer.empty();
  return cut;
}

TEST(SockpoolFrameBufferTest, CutsTheStreamWhereverReadsEnd) {
  const std::vector<std::vector<uint8_t>> frames = {PatternFrame(512, 1), PatternFrame(2048, 2),
                                                    PatternFrame(1024, 3), PatternFrame(2048, 4),
                                                    PatternFrame(512, 5)};
  std::vector<uint8_t> stream;
  for (const auto& f : frames) {
    const auto framed = Framed(f);
    stream.insert(stream.end(), framed.begin(), framed.end());
  }
  // These sizes sit around the frame boundaries: 516 is a 512-byte frame with its prefix, 517 is
  // one past it, and 2052 is the whole kCapacity. 4096 exceeds the buffer, so Space() caps every
  // read.
  for (const std::size_t read_size : {1u, 2u, 3u, 4u, 5u, 511u, 516u, 517u, 1027u, 2052u, 4096u}) {
    SCOPED_TRACE(read_size);
    const Cut cut = Feed(stream, read_size);
    EXPECT_FALSE(cut.bad);
    EXPECT_FALSE(cut.left_partial);
    EXPECT_EQ(cut.frames, frames);
  }
}

TEST(SockpoolFrameBufferTest, LengthIsJudgedAsSoonAsThePrefixIsIn) {
  // 0x80000200 has the same low 16 bits as 512, so this case checks that all four prefix bytes
  // count toward the length.
  const struct {
    uint32_t length;
    bool good;
  } cases[] = {{512, true},    {1024, true},   {2048, true},   {0, false},
               {1, false},     {511, false},   {513, false},   {2047, false},
               {2049, false},  {4096, false},  {0x80000200, false}, {0xFFFFFFFF, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // The prefix and a few bytes of the body: a good length waits for more, a
    // bad one is reported at once.
    std::vector<uint8_t> bytes(kLengthPrefixSize);
    PutLengthPrefix(bytes.data(), c.length);
    bytes.insert(bytes.end(), {9, 9, 9});
    const Cut cut = Feed(bytes, bytes.size());
    EXPECT_EQ(cut.bad, !c.good);
    if (c.good) {
      EXPECT_TRUE(cut.left_partial);
    } else {
      EXPECT_EQ(cut.bad_length, c.length);
    }
  }
}

}  // namespace
}  // namespace kex::sockpool::internal
