#include "keyledger/store/payload_io.h"

namespace kex::keyledger {

bool ByteReader::ReadI32(int32_t* out) {
  std::span<const uint8_t> s;
  if (!Take(4, &s)) return false;
  const uint32_t v = static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
                     static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
  *out = static_cast<int32_t>(v);
  return true;
}

bool ByteReader::Take(std::size_t n, std::span<const uint8_t>* out) {
  if (n > remaining()) return false;
  *out = bytes_.subspan(pos_, n);
  pos_ += n;
  return true;
}

void ByteWriter::I32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  out_.insert(out_.end(), b, b + 4);
}

void ByteWriter::Bytes(const void* data, std::size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + n);
}

void ByteWriter::PatchI32(std::size_t offset, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out_[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace kex::keyledger
