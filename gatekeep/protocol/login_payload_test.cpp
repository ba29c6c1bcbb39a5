/*
 * Tests the login payload layout. A table of strides and blob lengths is parsed at the 375-byte
 * edges. Texts are cut at a NUL or after 32 bytes. A built frame parses back to what was written.
 * Refused builds leave the frame byte for byte unchanged. LoginFrame writes its items only where
 * they fit, so the frames for refused cases can still be built.
 */
#include "gatekeep/protocol/login_payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kex::gatekeep::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A login frame whose payload holds "admin" at 0, "Secret" at `stride` and
// blob bytes 1, 2, 3, ... at 2 x stride, each written where it fits.
PassData LoginFrame(int32_t stride) {
  PassData frame = MakePassData({});
  frame.command = kCmdLogin;
  frame.length = stride;
  // Skips any write that would fall outside the payload, such as a blob at 2 x 114 = 228 that
  // would end at 376, or any write at a negative offset.
  auto put = [&](int64_t at, const void* src, std::size_t n) {
    if (at >= 0 && at + static_cast<int64_t>(n) <= static_cast<int64_t>(kPayloadSize)) {
      std::memcpy(frame.payload + at, src, n);
    }
  };
  Bytes blob(kKeyBlobSize);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i + 1);
  // Writes happen in the order blob, password, ID, so at stride 0 the later texts land over the
  // earlier items and "admin" wins at offset 0.
  put(2 * int64_t{stride}, blob.data(), blob.size());
  put(stride, "Secret", 7);
  put(0, "admin", 6);
  return frame;
}

TEST(LoginPayloadTest, StridesAndBlobLengths) {
  struct Case {
    int32_t stride;
    std::size_t blob_length;
    bool ok;
  };
  // For a 148-byte blob, 2 x stride may be at most 375 - 148 = 227, which stride 113 meets and 114
  // does not. Without a blob, only the password's end matters.
  const Case cases[] = {
      {0, 0, true},    {0, 148, true},     // every item at offset 0
      {33, 0, true},   {33, 148, true},
      {113, 148, true},                    // the blob fills bytes 226-373
      {114, 0, true},  {114, 148, false},  // ... one byte too far
      {115, 0, true},  {115, 148, false},
      {300, 0, true},  {300, 148, false},
      {342, 0, true},  {343, 0, false},    // the password's 33 bytes end at 375 / 376
      {-1, 0, false},  {-1, 148, false},
      {0, 376, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stride " + std::to_string(c.stride) + ", blob " + std::to_string(c.blob_length));
    const PassData frame = LoginFrame(c.stride);
    Result<LoginPayload> login = ParseLoginPayload(frame, c.blob_length);
    ASSERT_EQ(login.ok(), c.ok) << login.status().ToString();
    if (!c.ok) {
      EXPECT_EQ(login.status().code(), Status::Code::kInvalidArgument);
      continue;
    }
    EXPECT_EQ(login->auth_id, "admin");
    // At stride 0 the password field is offset 0, which holds "admin\0" written over "Secret\0".
    EXPECT_EQ(login->auth_password, c.stride == 0 ? "admin" : "Secret");
    ASSERT_EQ(login->key_blob.size(), c.blob_length);
    if (c.blob_length > 0) {
      EXPECT_EQ(login->key_blob.data(), frame.payload + 2 * c.stride);
      // Blob bytes run 1, 2, ..., so the last of 148 holds 148. The overlying texts only cover the
      // first 7 bytes.
      EXPECT_EQ(login->key_blob[147], 148);
    }
  }
}

// 33 bytes without a NUL give the first 32; a NUL ends the text early.
TEST(LoginPayloadTest, TextsStopAtANulOrAfter32Bytes) {
  PassData frame = MakePassData({});
  frame.length = 40;
  std::memset(frame.payload, 'x', 33);
  // The ID fills bytes 0-32 with no NUL. Bytes 33-39 stay zero, and the password at 40 ends at its
  // embedded NUL.
  std::memcpy(frame.payload + 40, "pw\0tail", 7);
  Result<LoginPayload> login = ParseLoginPayload(frame, 0);
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(login->auth_id, std::string(32, 'x'));
  EXPECT_EQ(login->auth_password, "pw");
  EXPECT_TRUE(login->key_blob.empty());
}

TEST(LoginPayloadTest, BuildWritesWhatParseReads) {
  struct Case {
    int32_t stride;
    std::size_t blob_length;
  };
  // The widest strides with and without a blob.
  for (const Case& c : {Case{113, 148}, Case{342, 0}}) {
    SCOPED_TRACE(c.stride);
    const Bytes blob(c.blob_length, 0x5a);
    PassData frame = MakePassData({});
    // The 0xee fill shows the build clears bytes it does not write.
    std::memset(frame.payload, 0xee, sizeof(frame.payload));  // cleared by the build
    ASSERT_TRUE(BuildLoginPayload(frame, std::string(32, 'I'), "pass", blob, c.stride).ok());
    EXPECT_EQ(frame.length, c.stride);
    // Byte 32 ends the 32-character ID with the NUL left by the clear.
    EXPECT_EQ(frame.payload[32], 0);
    // Byte 374 lies past the blob at stride 113 (226-373) and past "pass" at stride 342, so only
    // the clear sets it.
    EXPECT_EQ(frame.payload[kPayloadSize - 1], 0);
    Result<LoginPayload> login = ParseLoginPayload(frame, blob.size());
    ASSERT_TRUE(login.ok());
    EXPECT_EQ(login->auth_id, std::string(32, 'I'));
    EXPECT_EQ(login->auth_password, "pass");
    EXPECT_EQ(Bytes(login->key_blob.begin(), login->key_blob.end()), blob);
  }
}

TEST(LoginPayloadTest, BuildRefusesWhatDoesNotFit) {
  struct Case {
    const char* what;
    std::string id;
    std::string password;
    std::size_t blob_length;
    int32_t stride;
  };
  const Case cases[] = {
      {"id of 33 bytes", std::string(33, 'a'), "pw", 0, 33},
      {"password of 33 bytes", "id", std::string(33, 'a'), 0, 33},
      {"overlapping items", "id", "pw", 0, 32},
      {"negative stride", "id", "pw", 0, -33},
      {"password past the payload", "id", "pw", 0, 343},
      {"blob past the payload", "id", "pw", 148, 114},
  };
  for (const Case& c : cases) {
    PassData frame = MakePassData({});
    const PassData before = frame;
    Status s = BuildLoginPayload(frame, c.id, c.password, Bytes(c.blob_length, 1), c.stride);
    EXPECT_EQ(s.code(), Status::Code::kInvalidArgument) << c.what;
    // Comparing the whole struct with a copy shows the refusal wrote nothing, not even `length`.
    EXPECT_EQ(std::memcmp(&frame, &before, sizeof(frame)), 0) << c.what;
  }
}

}  // namespace
}  // namespace kex::gatekeep::protocol
