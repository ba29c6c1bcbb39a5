// The framing of the byte stream and the receive buffer of one connection.
//
// Every frame travels as a 4-byte little-endian length followed by exactly
// that many bytes; 512, 1024 and 2048 are the only lengths. FrameBuffer holds
// at most one frame with its prefix, so a connection never makes the pool
// keep more than kCapacity received bytes.
//
// Thread-safety: none; a buffer belongs to its connection's strand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kex::sockpool::internal {

inline constexpr std::size_t kLengthPrefixSize = 4;
inline constexpr std::size_t kMaxFrameLength = 2048;

constexpr bool IsFrameLength(uint64_t length) {
  return length == 512 || length == 1024 || length == 2048;
}

inline void PutLengthPrefix(uint8_t* out, uint32_t length) {
  out[0] = static_cast<uint8_t>(length);
  out[1] = static_cast<uint8_t>(length >> 8);
  out[2] = static_cast<uint8_t>(length >> 16);
  out[3] = static_cast<uint8_t>(length >> 24);
}

inline uint32_t GetLengthPrefix(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

class FrameBuffer {
 public:
  static constexpr std::size_t kCapacity = kLengthPrefixSize + kMaxFrameLength;

  struct Piece {
    enum class Kind {
      kNeedMore,   // no whole frame held; read more into Space()
      kFrame,      // `data` holds `length` bytes of one frame
      kBadLength,  // the next prefix announces `length`, which is no frame length
    };
    Kind kind;
    const uint8_t* data;
    uint32_t length;
  };

  // Where the next read may put its bytes. Moves the bytes of an unfinished
  // frame to the front first. Never empty after Next() said kNeedMore.
  std::span<uint8_t> Space();
  // `n` bytes were read into Space().
  void Commit(std::size_t n);
  // The next piece of the held bytes. A kFrame's data stays valid until the
  // next Space() or Clear().
  Piece Next();
  // No bytes of an unfinished frame (or prefix) are held.
  bool empty() const { return begin_ == end_; }
  void Clear() { begin_ = end_ = 0; }

 private:
  std::array<uint8_t, kCapacity> bytes_;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
};

}  // namespace kex::sockpool::internal
