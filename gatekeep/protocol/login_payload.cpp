/*
 * Reads and writes the login payload, whose ID, password and optional key blob sit at offsets 0,
 * stride and 2 x stride, with the stride carried in the frame's `length`. Both entry points check
 * the layout with CheckItems before touching the payload. Parsing copies the two texts, but the
 * blob stays a view into the frame.
 */
#include "gatekeep/protocol/login_payload.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace kex::gatekeep::protocol {

namespace {

// One byte of each 33-byte text field is kept for a NUL, so texts are read and written with at
// most 32 characters.
constexpr std::size_t kTextMax = kNameFieldSize - 1;

// Ok when the three items at `stride` lie inside the payload.
Status CheckItems(std::size_t stride, std::size_t blob_length) {
  // The password's 33 bytes must end inside the payload: stride 342 ends at 375 and passes, while
  // 343 ends at 376 and fails.
  if (stride + kNameFieldSize > kPayloadSize) {
    return Status::InvalidArgument("login: the password at offset " + std::to_string(stride) +
                                   " reaches past the 375-byte payload");
  }
  // Testing blob_length against kPayloadSize first keeps the subtraction from wrapping. For a
  // 148-byte blob the limit is 2 x stride <= 227, so stride 113 passes and 114 fails.
  if (blob_length > 0 &&
      (blob_length > kPayloadSize || 2 * stride > kPayloadSize - blob_length)) {
    return Status::InvalidArgument("login: a key blob of " + std::to_string(blob_length) +
                                   " bytes at offset " + std::to_string(2 * stride) +
                                   " reaches past the 375-byte payload");
  }
  return Status::Ok();
}

std::string TextAt(const PassData& frame, std::size_t offset) {
  return std::string(
      platform::text::FieldView(reinterpret_cast<const char*>(frame.payload + offset), kTextMax));
}

}  // namespace

Result<LoginPayload> ParseLoginPayload(const PassData& frame, std::size_t blob_length) {
  // This runs before the unsigned cast, which would turn -1 into a huge stride.
  if (frame.length < 0) {
    return Status::InvalidArgument("login: negative stride " + std::to_string(frame.length));
  }
  const auto stride = static_cast<std::size_t>(frame.length);
  KEX_RETURN_IF_ERROR(CheckItems(stride, blob_length));
  LoginPayload login;
  login.auth_id = TextAt(frame, 0);
  login.auth_password = TextAt(frame, stride);
  if (blob_length > 0) login.key_blob = std::span(frame.payload + 2 * stride, blob_length);
  return login;
}

Status BuildLoginPayload(PassData& frame, std::string_view id, std::string_view password,
                         std::span<const std::uint8_t> blob, std::int32_t stride) {
  if (id.size() > kTextMax || password.size() > kTextMax) {
    return Status::InvalidArgument("login: the ID and the password hold at most 32 bytes");
  }
  // A negative stride is also below 33, so it is refused here, before the cast.
  if (stride < static_cast<std::int32_t>(kNameFieldSize)) {
    return Status::InvalidArgument("login: a stride of " + std::to_string(stride) +
                                   " makes the items overlap; it must be at least 33");
  }
  const auto at = static_cast<std::size_t>(stride);
  KEX_RETURN_IF_ERROR(CheckItems(at, blob.size()));
  // Every check comes before this clear, so a refused build leaves `frame` as it was. The clear
  // also leaves a NUL after each text of at most 32 bytes.
  std::memset(frame.payload, 0, sizeof(frame.payload));
  std::copy(id.begin(), id.end(), frame.payload);
  std::copy(password.begin(), password.end(), frame.payload + at);
  if (!blob.empty()) std::copy(blob.begin(), blob.end(), frame.payload + 2 * at);
  frame.length = stride;
  return Status::Ok();
}

}  // namespace kex::gatekeep::protocol
