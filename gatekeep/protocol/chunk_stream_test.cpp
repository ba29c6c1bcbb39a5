#include "gatekeep/protocol/chunk_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kex::gatekeep::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

const platform::SystemTime kNow{2024, 6, 1, 3, 10, 20, 30, 400};

Bytes Stream(std::size_t n) {
  Bytes s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
  return s;
}

template <class Chunk>
std::vector<int32_t> Lengths(const std::vector<Chunk>& pieces) {
  std::vector<int32_t> out;
  for (const Chunk& p : pieces) out.push_back(p.pieceLength);
  return out;
}

// Every piece carries its part of the stream at its offset, with the shared
// header fields.
template <class Chunk>
void ExpectCarries(const std::vector<Chunk>& pieces, const Bytes& stream, int32_t total) {
  int32_t offset = 0;
  for (const Chunk& p : pieces) {
    EXPECT_EQ(p.command, kCmdGetHostsInfo);
    EXPECT_EQ(p.result, 3);
    EXPECT_EQ(p.total, total);
    EXPECT_EQ(p.offset, offset);
    EXPECT_TRUE(std::equal(p.data, p.data + p.pieceLength, stream.begin() + offset));
    offset += p.pieceLength;
  }
  EXPECT_EQ(offset, static_cast<int32_t>(stream.size()));
}

TEST(SplitStreamTest, CutsIntoPiecesOfAtMost1000Or2000Bytes) {
  struct Case {
    std::size_t size;
    std::vector<int32_t> lengths1024;
    std::vector<int32_t> lengths2048;
  };
  const Case cases[] = {
      {0, {0}, {0}},
      {1000, {1000}, {1000}},
      {1001, {1000, 1}, {1001}},
      {2000, {1000, 1000}, {2000}},
      {2001, {1000, 1000, 1}, {2000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Bytes stream = Stream(c.size);
    const int32_t total = static_cast<int32_t>(c.size);
    const auto small = SplitStream1024(kCmdGetHostsInfo, 3, stream, total);
    EXPECT_EQ(Lengths(small), c.lengths1024);
    ExpectCarries(small, stream, total);
    const auto large = SplitStream2048(kCmdGetHostsInfo, 3, stream, 77, kNow);
    EXPECT_EQ(Lengths(large), c.lengths2048);
    ExpectCarries(large, stream, total);
    for (const PassChunk2048& p : large) {
      EXPECT_EQ(p.secondTotal, 77);
      EXPECT_EQ(p.time, kNow);
    }
  }
}

// Command 1033: 500 two-byte entries fit one piece, 501 need two; the total
// travels as 16 bits.
TEST(SplitStreamTest, CamCombinationEntries) {
  EXPECT_EQ(Lengths(SplitStream1024(kCmdGetCamCombination, 0, Stream(1000), 1000)),
            (std::vector<int32_t>{1000}));
  EXPECT_EQ(Lengths(SplitStream1024(kCmdGetCamCombination, 0, Stream(1002), 1002)),
            (std::vector<int32_t>{1000, 2}));
  const auto wrapped = SplitStream1024(kCmdGetCamCombination, 0, Stream(66000), 66000 % 65536);
  EXPECT_EQ(wrapped.size(), 66u);
  EXPECT_EQ(wrapped.back().total, 464);
  // An empty stream says total 0, whatever total the caller passes.
  EXPECT_EQ(SplitStream1024(kCmdGetCamCombination, 0, {}, 9).front().total, 0);
}

TEST(SplitStreamTest, Piece2048Bytes) {
  const PassChunk2048 piece = SplitStream2048(kCmdUncoverAviPassword, 0x1234, Stream(3), 5, kNow)[0];
  Bytes want(kUploadFrameSize, 0);
  const Bytes header = {0x0f, 0x04, 0, 0, 0x34, 0x12, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
  std::copy(header.begin(), header.end(), want.begin());
  const Bytes data = Stream(3);
  std::copy(data.begin(), data.end(), want.begin() + 24);
  want[2028] = 5;
  std::memcpy(&want[2032], &kNow, sizeof(kNow));
  Bytes got(kUploadFrameSize);
  std::memcpy(got.data(), &piece, sizeof(piece));
  EXPECT_EQ(got, want);

  const PassChunk2048 empty = EmptyPiece2048(kCmdGetHostsInfo, 7, 16, kNow);
  EXPECT_EQ(empty.command, kCmdGetHostsInfo);
  EXPECT_EQ(empty.result, 7);
  EXPECT_EQ(empty.total, 0);
  EXPECT_EQ(empty.offset, 0);
  EXPECT_EQ(empty.pieceLength, 0);
  EXPECT_EQ(empty.secondTotal, 16);
}

// Split on the server, assembled on the client: complete exactly at the last
// piece, with the stream's bytes and result.
TEST(ChunkAssemblerTest, RoundTrips) {
  struct Case {
    const char* what;
    bool large;
    int32_t command;
    std::size_t size;
  };
  const Case cases[] = {
      {"empty 1024", false, kCmdGetCamCombination64, 0},
      {"one byte", false, kCmdGetCamCombination64, 1},
      {"full piece", false, kCmdGetCamCombination64, 1000},
      {"three pieces", false, kCmdGetCamCombination64, 2500},
      {"empty 2048", true, kCmdUncoverAviPassword, 0},
      {"full 2048 piece", true, kCmdGetHostsInfo, 2000},
      {"three 2048 pieces", true, kCmdGetHostsInfo, 4001},
      {"1033, 501 entries", false, kCmdGetCamCombination, 1002},
      {"1033, total wraps", false, kCmdGetCamCombination, 66000},
      {"1033, 65536 entries (total 0)", false, kCmdGetCamCombination, kCamCombinationMaxBytes},
      {"1033, 32768 entries (total 0)", false, kCmdGetCamCombination, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes stream = Stream(c.size);
    std::vector<Bytes> wire;
    auto keep = [&](const auto& piece) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(&piece);
      wire.emplace_back(p, p + sizeof(piece));
    };
    if (c.large) {
      for (const auto& p : SplitStream2048(c.command, 9, stream, 1, kNow)) keep(p);
    } else {
      const auto total = static_cast<int32_t>(c.command == kCmdGetCamCombination
                                                  ? static_cast<uint16_t>(c.size)
                                                  : c.size);
      for (const auto& p : SplitStream1024(c.command, 9, stream, total)) keep(p);
    }
    ChunkAssembler assembler;
    for (std::size_t i = 0; i < wire.size(); ++i) {
      ASSERT_FALSE(assembler.complete()) << "before piece " << i;
      ASSERT_TRUE(assembler.Add(wire[i]).ok()) << "piece " << i;
    }
    EXPECT_TRUE(assembler.complete());
    EXPECT_EQ(assembler.command(), c.command);
    EXPECT_EQ(assembler.result(), 9);
    EXPECT_EQ(Bytes(assembler.bytes().begin(), assembler.bytes().end()), stream);
  }
}

// Each case feeds the pieces of a stream with one piece changed; that piece
// is refused and leaves the assembler as it was.
TEST(ChunkAssemblerTest, RefusesPiecesThatDoNotContinueTheStream) {
  using Pieces = std::vector<PassChunk1024>;
  struct Case {
    const char* what;
    Pieces pieces;
    std::size_t bad;  // the index of the refused piece
    std::function<void(PassChunk1024&)> change;
  };
  const Pieces three = SplitStream1024(kCmdGetCamCombination64, 0, Stream(2500), 2500);
  const Pieces cams = SplitStream1024(kCmdGetCamCombination, 0, Stream(2500), 2500);
  const Case cases[] = {
      {"gap", three, 1, [](PassChunk1024& p) { p.offset = 1001; }},
      {"repeat", three, 1, [](PassChunk1024& p) { p.offset = 0; }},
      {"first piece not at 0", three, 0, [](PassChunk1024& p) { p.offset = 1; }},
      {"another command", three, 1, [](PassChunk1024& p) { p.command = kCmdGetHostsInfo; }},
      {"another result", three, 2, [](PassChunk1024& p) { p.result = 1; }},
      {"another total", three, 1, [](PassChunk1024& p) { p.total = 3000; }},
      {"nothing carried", three, 1, [](PassChunk1024& p) { p.pieceLength = 0; }},
      {"longer than the frame", three, 0, [](PassChunk1024& p) { p.pieceLength = 1001; }},
      {"negative length", three, 0, [](PassChunk1024& p) { p.pieceLength = -1; }},
      {"past the total", three, 2, [](PassChunk1024& p) { p.pieceLength = 501; }},
      {"negative total", three, 0, [](PassChunk1024& p) { p.total = -5; }},
      {"1033: total beyond 16 bits", cams, 0, [](PassChunk1024& p) { p.total = 65536; }},
      {"1033: short piece before the end", cams, 1, [](PassChunk1024& p) { p.pieceLength = 999; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkAssembler assembler;
    for (std::size_t i = 0; i < c.bad; ++i) ASSERT_TRUE(assembler.Add(c.pieces[i]).ok());
    const Bytes before(assembler.bytes().begin(), assembler.bytes().end());
    PassChunk1024 bad = c.pieces[c.bad];
    c.change(bad);
    EXPECT_EQ(assembler.Add(bad).code(), Status::Code::kInvalidArgument);
    EXPECT_EQ(Bytes(assembler.bytes().begin(), assembler.bytes().end()), before);
    EXPECT_FALSE(assembler.complete());
    // The unchanged piece is still taken.
    EXPECT_TRUE(assembler.Add(c.pieces[c.bad]).ok());
  }
}

TEST(ChunkAssemblerTest, RefusesWrongSizesAndPiecesAfterTheEnd) {
  ChunkAssembler assembler;
  EXPECT_EQ(assembler.Add(Bytes(kFrameSize)).code(), Status::Code::kInvalidArgument);
  EXPECT_FALSE(assembler.started());

  const auto first = SplitStream1024(kCmdGetCamCombination64, 0, Stream(1500), 1500);
  ASSERT_TRUE(assembler.Add(first[0]).ok());
  // A 2048-byte piece in a stream of 1024-byte pieces.
  PassChunk2048 large = SplitStream2048(kCmdGetCamCombination64, 0, Stream(1500), 0, kNow)[0];
  large.offset = 1000;
  EXPECT_FALSE(assembler.Add(large).ok());
  ASSERT_TRUE(assembler.Add(first[1]).ok());
  ASSERT_TRUE(assembler.complete());
  EXPECT_FALSE(assembler.Add(first[1]).ok());

  // 1033: the stream may not outgrow the server's buffer of 65536 entries.
  ChunkAssembler cams;
  const auto pieces = SplitStream1024(kCmdGetCamCombination, 0, Stream(132000), 132000 % 65536);
  std::size_t taken = 0;
  while (taken < pieces.size() && cams.Add(pieces[taken]).ok()) ++taken;
  EXPECT_EQ(taken, kCamCombinationMaxBytes / 1000);
  EXPECT_FALSE(cams.complete());

  assembler.Reset();
  EXPECT_FALSE(assembler.started());
  EXPECT_TRUE(assembler.Add(first[0]).ok());
}

}  // namespace
}  // namespace kex::gatekeep::protocol
