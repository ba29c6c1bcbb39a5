#include "keyledger/api/server_gzip.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace kex::keyledger {
namespace {

void PutLe32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Result<std::vector<uint8_t>> GzipCompress(std::span<const uint8_t> data) {
  if (data.size() >= std::numeric_limits<uInt>::max()) {
    return Status::InvalidArgument("gzip input too large");
  }
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return Status::InvalidArgument("deflateInit2 failed");
  }
  const uLong bound = deflateBound(&zs, static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(sizeof kGzipHeader + bound + 8);
  std::memcpy(out.data(), kGzipHeader, sizeof kGzipHeader);
  zs.next_in = const_cast<Bytef*>(data.data());  // zlib does not write through it
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data() + sizeof kGzipHeader;
  zs.avail_out = static_cast<uInt>(bound);
  const int rc = deflate(&zs, Z_FINISH);
  const uLong produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return Status::InvalidArgument("deflate did not finish");
  const std::size_t trailer = sizeof kGzipHeader + produced;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size()));
  PutLe32(out.data() + trailer, static_cast<uint32_t>(crc));
  PutLe32(out.data() + trailer + 4, static_cast<uint32_t>(data.size()));
  out.resize(trailer + 8);
  return out;
}

}  // namespace kex::keyledger
