#include "keyledger/api/backup_container.h"

#include <algorithm>
#include <cstring>

#include "common/crypto/md5.h"

namespace kex::keyledger {
namespace {

constexpr std::size_t kVersionAt = 2;
constexpr std::size_t kKindAt = 10;
constexpr std::size_t kZeroAt = 18;
constexpr std::size_t kLengthAt = 26;
constexpr std::size_t kRestAt = 34;
constexpr std::size_t kPayloadAt = 42;
constexpr std::size_t kDigestSize = 16;

void MixU32(uint8_t m, uint32_t v, uint8_t* at) {
  for (int i = 0; i < 4; ++i) MixByte(m, static_cast<uint8_t>(v >> (8 * i)), at[2 * i], at[2 * i + 1]);
}

uint32_t UnmixU32(uint8_t m, const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{UnmixByte(m, at[2 * i], at[2 * i + 1])} << (8 * i);
  return v;
}

}  // namespace

std::optional<uint32_t> ContainerSize(uint64_t payload_size) {
  if (payload_size > kMaxContainerPayload) return std::nullopt;
  return static_cast<uint32_t>((2 * payload_size + 2105) & ~uint64_t{2047});
}

void MixByte(uint8_t m, uint8_t d, uint8_t& x0, uint8_t& x1) {
  const uint8_t r0 = x0;
  if (m == 0) {
    x1 = d;
  } else if (m == 0xFF) {
    x1 = r0;
    x0 = d;
  } else {
    x0 = static_cast<uint8_t>((d & m) | (r0 & ~m));
    x1 = static_cast<uint8_t>((r0 & m) | (d & ~m));
  }
}

uint8_t UnmixByte(uint8_t m, uint8_t x0, uint8_t x1) {
  if (m == 0) return x1;
  if (m == 0xFF) return x0;
  return static_cast<uint8_t>((x0 & m) | (x1 & ~m));
}

Status SealContainer(std::span<uint8_t> out, std::span<const uint8_t> payload, uint32_t kind) {
  const std::optional<uint32_t> n = ContainerSize(payload.size());
  if (!n || out.size() != *n) return Status::InvalidArgument("backup container: wrong output size");
  const uint8_t m = out[0];
  uint8_t* p = out.data();
  MixU32(m, kContainerVersion, p + kVersionAt);
  MixU32(m, kind, p + kKindAt);
  MixU32(m, 0, p + kZeroAt);
  MixU32(m, static_cast<uint32_t>(payload.size()), p + kLengthAt);
  MixU32(m, *n - static_cast<uint32_t>(kContainerOverhead), p + kRestAt);
  uint8_t* mixed = p + kPayloadAt;
  for (std::size_t i = 0; i < payload.size(); ++i) MixByte(m, payload[i], mixed[2 * i], mixed[2 * i + 1]);
  Result<crypto::Md5Digest> digest = crypto::Md5(out.first(*n - kDigestSize));
  if (!digest.ok()) return digest.status();
  std::memcpy(p + *n - kDigestSize, digest->data(), kDigestSize);
  return Status::Ok();
}

Result<OpenedContainer> OpenContainer(std::span<const uint8_t> bytes) {
  if (bytes.size() < kContainerOverhead) return Status::Corruption("backup container: too short");
  const uint8_t m = bytes[0];
  const uint8_t* p = bytes.data();
  const uint32_t length = UnmixU32(m, p + kLengthAt);
  const std::optional<uint32_t> n = ContainerSize(length);
  if (!n || bytes.size() < *n) return Status::Corruption("backup container: shorter than its payload needs");
  if (UnmixU32(m, p + kZeroAt) != 0) return Status::Corruption("backup container: damaged header");
  if (UnmixU32(m, p + kRestAt) != *n - kContainerOverhead) {
    return Status::Corruption("backup container: size fields disagree");
  }
  Result<crypto::Md5Digest> digest = crypto::Md5(bytes.first(*n - kDigestSize));
  if (!digest.ok()) return digest.status();
  if (!std::equal(digest->begin(), digest->end(), p + *n - kDigestSize)) {
    return Status::Corruption("backup container: digest mismatch");
  }
  OpenedContainer out;
  out.version = UnmixU32(m, p + kVersionAt);
  out.kind = UnmixU32(m, p + kKindAt);
  out.payload.resize(length);
  const uint8_t* mixed = p + kPayloadAt;
  for (std::size_t i = 0; i < length; ++i) out.payload[i] = UnmixByte(m, mixed[2 * i], mixed[2 * i + 1]);
  return out;
}

}  // namespace kex::keyledger
