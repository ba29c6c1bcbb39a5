// Little-endian reading and writing of the stored payload. The reader never
// reads past the span it was given: every read checks what is left and fails
// instead.
//
// Thread-safety: none; one object per parse or build.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kex::keyledger {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }

  // False (and nothing consumed) when fewer than 4 bytes are left.
  bool ReadI32(int32_t* out);
  // The next `n` bytes as a span; false when fewer are left.
  bool Take(std::size_t n, std::span<const uint8_t>* out);
  // Copies the next sizeof(T) bytes into `*out` (T trivially copyable).
  template <typename T>
  bool ReadStruct(T* out) {
    std::span<const uint8_t> s;
    if (!Take(sizeof(T), &s)) return false;
    std::memcpy(out, s.data(), sizeof(T));
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

class ByteWriter {
 public:
  // Starts with `zeros` zero bytes and room for `reserve` bytes in all.
  explicit ByteWriter(std::size_t zeros = 0, std::size_t reserve = 0) {
    out_.reserve(std::max(zeros, reserve));
    out_.resize(zeros, 0);
  }
  void I32(int32_t v);
  void Bytes(const void* data, std::size_t n);
  void Zeros(std::size_t n) { out_.resize(out_.size() + n, 0); }
  template <typename T>
  void Struct(const T& v) {
    Bytes(&v, sizeof(T));
  }
  // Overwrites 4 bytes at `offset`, written earlier.
  void PatchI32(std::size_t offset, int32_t v);

  std::size_t size() const { return out_.size(); }
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace kex::keyledger
