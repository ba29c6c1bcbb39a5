/*
 * Checks ParseClientFrame against frames built here, enciphered with the cipher of default
 * CipherKeys so the parser sees exactly what a client would send. A 512-byte helper starts from
 * MakePassData and sets a command, and an upload helper writes a 2048-byte frame field by field at
 * fixed offsets. The tests then check the kind chosen by size and command, the fields carried into
 * PassData, and how an overlong name is cut.
 */
#include "gatekeep/protocol/client_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kex::gatekeep::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ClientFrameTest : public ::testing::Test {
 protected:
  // Create returns a Result, and value() assumes the default keys always set up a cipher.
  ClientFrameTest() : cipher_(FrameCipher::Create(CipherKeys()).value()) {}

  // The same buffer is both input and output, which FrameCipher allows for in-place work. A
  // failure is recorded, but the buffer is still returned.
  Bytes Enciphered(Bytes plain) const {
    EXPECT_TRUE(cipher_.Encipher(plain, plain).ok());
    return plain;
  }
  Bytes Frame512(int32_t command) const {
    // MakePassData supplies the server defaults, so the version read back in
    // RequestIsTheDecipheredFrame comes from here, not from the parser.
    PassData frame = MakePassData({2024, 1, 1, 1, 0, 0, 0, 0});
    frame.command = command;
    frame.linkHandle = 5;
    std::strcpy(frame.name, "dvr-7");
    // PassData is packed to exactly 512 bytes, so this always yields a frame of kFrameSize.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&frame);
    return Enciphered(Bytes(p, p + sizeof(frame)));
  }
  // A hosts upload written byte by byte at its documented offsets.
  Bytes Upload(int32_t command, const std::string& name) const {
    // Zero-filled, so every field not put below stays zero. The offsets match the PassUploadData
    // static_asserts (command 16, name 52, data 86, reserved 2036).
    Bytes plain(kUploadFrameSize, 0);
    auto put32 = [&](std::size_t at, int32_t v) { std::memcpy(&plain[at], &v, 4); };
    auto put16 = [&](std::size_t at, int16_t v) { std::memcpy(&plain[at], &v, 2); };
    put32(16, command);
    put32(20, 720);        // data length, as sent
    put32(24, 3);          // application
    put32(28, 0x1234567);  // link handle
    put32(32, -99);        // connection handle
    put32(36, 1);          // crypt flag
    put16(40, -7);         // result
    put16(42, 7031);       // version
    put32(44, 12);         // DVR identifier
    put32(48, 2);          // flag word
    // The field holds 34 bytes; a longer name fills it without a NUL.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 34), plain.begin() + 52);
    for (std::size_t i = 0; i < kUploadDataSize; ++i) {
      // A period of 251 means a copy of the data shifted by up to 250 bytes would not match by
      // chance.
      plain[86 + i] = static_cast<std::uint8_t>(i % 251);
    }
    put32(2036, -1);  // reserved: ignored
    return Enciphered(plain);
  }

  FrameCipher cipher_;
};

TEST_F(ClientFrameTest, ClassifiesByLengthAndCommand) {
  const std::string long_name(40, 'n');
  struct Case {
    const char* what;
    Bytes wire;
    FrameKind kind;
  };
  // 0x3ff lacks bit 0x400, so it is traffic. 1049 is 0x419 and has the bit, so it is a request
  // even though no command has that code. A 1024-byte frame is a bad length when it comes from a
  // client.
  const Case cases[] = {
      {"traffic", Frame512(0x3ff), FrameKind::kTraffic},
      {"request", Frame512(kCmdLogin), FrameKind::kRequest},
      {"unknown request", Frame512(1049), FrameKind::kRequest},
      {"upload", Upload(kCmdSendHostsInfo, long_name), FrameKind::kUpload},
      {"2048 bytes with 1042", Upload(kCmdGetHostsInfo, "x"), FrameKind::kDroppedUpload},
      {"empty", Bytes(), FrameKind::kBadLength},
      {"511 bytes", Bytes(511, 1), FrameKind::kBadLength},
      {"1024 bytes", Bytes(kChunkFrameSize, 1), FrameKind::kBadLength},
      {"4096 bytes", Bytes(4096, 1), FrameKind::kBadLength},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseClientFrame(cipher_, c.wire).kind, c.kind) << c.what;
  }
}

TEST_F(ClientFrameTest, RequestIsTheDecipheredFrame) {
  const ClientFrame f = ParseClientFrame(cipher_, Frame512(kCmdGetHint));
  EXPECT_EQ(f.data.command, kCmdGetHint);
  EXPECT_EQ(f.data.linkHandle, 5);
  EXPECT_EQ(f.data.version, kServerVersion);
  EXPECT_STREQ(f.data.name, "dvr-7");
}

TEST_F(ClientFrameTest, UploadBecomesPassDataByTheCopiedColumn) {
  const ClientFrame f = ParseClientFrame(cipher_, Upload(kCmdSendHostsInfo, std::string(40, 'n')));
  ASSERT_EQ(f.kind, FrameKind::kUpload);
  EXPECT_EQ(f.data.command, kCmdSendHostsInfo);
  EXPECT_EQ(f.data.length, 720);
  EXPECT_EQ(f.data.application, 3);
  EXPECT_EQ(f.data.linkHandle, 0x1234567);
  EXPECT_EQ(f.data.connHandle, -99);
  EXPECT_EQ(f.data.cryptFlag, 1);
  EXPECT_EQ(f.data.result, -7);
  EXPECT_EQ(f.data.version, 7031);
  EXPECT_EQ(f.data.dvrId, 12);
  EXPECT_EQ(f.data.clientNo, 2);
  // The 34-byte field holds 40 'n's and no NUL. The parser keeps 32 of them.
  EXPECT_EQ(std::string(f.data.name), std::string(32, 'n'));
  // Fields the upload has no column for stay zero.
  PassData zero{};
  // The upload has no time or payload column, so both stay zero.
  EXPECT_EQ(std::memcmp(&f.data.time, &zero.time, sizeof(zero.time)), 0);
  EXPECT_TRUE(std::all_of(std::begin(f.data.payload), std::end(f.data.payload),
                          [](std::uint8_t b) { return b == 0; }));
  for (std::size_t i = 0; i < kUploadDataSize; ++i) {
    // ASSERT stops at the first wrong byte and reports its index.
    ASSERT_EQ(f.upload[i], i % 251) << i;
  }
}

// A 32-byte cut never leaves half a UTF-8 character in the name.
TEST_F(ClientFrameTest, UploadNameIsCutAtACharacterBoundary) {
  // Bytes 31 and 32 hold one two-byte character, so a plain 32-byte cut would keep only its lead
  // byte.
  const std::string name = std::string(31, 'a') + "\xc3\xa9" + "zz";  // 'é' straddles byte 32
  const ClientFrame f = ParseClientFrame(cipher_, Upload(kCmdSendHostsInfo, name));
  // The parser drops the partial character as well, leaving the 31 'a's.
  EXPECT_EQ(std::string(f.data.name), std::string(31, 'a'));
}

}  // namespace
}  // namespace kex::gatekeep::protocol
