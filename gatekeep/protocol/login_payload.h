// The payload of a login request (command 1035): three items at multiples of
// the stride that the frame's `length` carries.
//
//   offset 0            the Authorized ID        33 bytes, at most 32 characters
//   offset length       the Authorized Password  33 bytes, at most 32 characters
//   offset 2 x length   the client's public key blob (secure mode; 148 bytes)
//
// Clients choose the stride; the server does not assume one. A login whose
// items would not lie inside the 375-byte payload is refused.
//
// Thread-safety: pure functions; call them from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gatekeep/protocol/frames.h"
#include "platform/status.h"

namespace kex::gatekeep::protocol {

struct LoginPayload {
  std::string auth_id;        // up to the first NUL, at most 32 bytes
  std::string auth_password;  // likewise
  // blob_length bytes inside the frame's payload; empty when blob_length is 0.
  // Valid as long as the frame it was read from.
  std::span<const std::uint8_t> key_blob;
};

// Reads the items of `frame`'s payload; the key blob only when blob_length
// is above 0. InvalidArgument when `length` is negative or an item (33 bytes
// for the texts, blob_length bytes for the blob) would reach past the
// payload.
Result<LoginPayload> ParseLoginPayload(const PassData& frame, std::size_t blob_length);

// The client's side: clears the payload, writes the three items at stride
// `stride` (the blob only when it is not empty) and sets `length` = stride.
// InvalidArgument, leaving `frame` unchanged, when `id` or `password` is
// longer than 32 bytes, when the items would overlap (stride below 33) or
// when they would reach past the payload.
Status BuildLoginPayload(PassData& frame, std::string_view id, std::string_view password,
                         std::span<const std::uint8_t> blob, std::int32_t stride);

}  // namespace kex::gatekeep::protocol
