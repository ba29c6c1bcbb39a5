#include "common/cipher/rijndael.h"

#include <cstring>
#include <string>
#include <utility>

#include "common/cipher/rijndael_core.h"

namespace kex {

namespace {

// True when [a, a+n) and [b, b+n) share a byte but do not start together.
bool PartiallyOverlap(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  auto x = reinterpret_cast<std::uintptr_t>(a);
  auto y = reinterpret_cast<std::uintptr_t>(b);
  return n != 0 && x != y && x < y + n && y < x + n;
}

}  // namespace

Rijndael::Rijndael() = default;
Rijndael::~Rijndael() = default;

Rijndael::Rijndael(Rijndael&& other) noexcept
    : block_size_(std::exchange(other.block_size_, 0)),
      key_len_(std::exchange(other.key_len_, 0)),
      aes_(std::move(other.aes_)),
      core_(std::move(other.core_)),
      chain_(other.chain_),
      initial_chain_(other.initial_chain_) {
  other.Clear();
}

Rijndael& Rijndael::operator=(Rijndael&& other) noexcept {
  if (this != &other) {
    block_size_ = std::exchange(other.block_size_, 0);
    key_len_ = std::exchange(other.key_len_, 0);
    aes_ = std::move(other.aes_);
    core_ = std::move(other.core_);
    chain_ = other.chain_;
    initial_chain_ = other.initial_chain_;
    other.Clear();
  }
  return *this;
}

void Rijndael::Clear() {
  block_size_ = 0;
  key_len_ = 0;
  aes_.reset();
  core_.reset();
  chain_.fill(0);
  initial_chain_.fill(0);
}

Result<Rijndael> Rijndael::Create(std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> chain, std::size_t key_len,
                                  std::size_t block_size, Engine engine) {
  Rijndael r;
  KEX_RETURN_IF_ERROR(r.MakeKey(key, chain, key_len, block_size, engine));
  return r;
}

Status Rijndael::MakeKey(std::span<const std::uint8_t> key, std::span<const std::uint8_t> chain,
                         std::size_t key_len, std::size_t block_size, Engine engine) {
  Clear();
  if (!IsValidSize(key_len) || !IsValidSize(block_size)) {
    return Status::InvalidArgument("Rijndael: key length " + std::to_string(key_len) +
                                   " and block size " + std::to_string(block_size) +
                                   " must each be 16, 24 or 32");
  }
  if (key.size() < key_len) {
    return Status::InvalidArgument("Rijndael: key of " + std::to_string(key.size()) +
                                   " bytes is shorter than the key length " +
                                   std::to_string(key_len));
  }
  if (!chain.empty() && chain.size() < block_size) {
    return Status::InvalidArgument("Rijndael: chain value of " + std::to_string(chain.size()) +
                                   " bytes is shorter than the block size " +
                                   std::to_string(block_size));
  }
  key = key.first(key_len);
  if (block_size == crypto::AesKey::kBlockSize && engine == Engine::kAuto) {
    Result<crypto::AesKey> aes = crypto::AesKey::Create(key);
    if (!aes.ok()) return aes.status();
    aes_.emplace(std::move(aes).value());
  } else {
    core_ = std::make_unique<cipher_internal::RijndaelCore>();
    core_->SetKey(key.data(), key_len, block_size);
  }
  if (!chain.empty()) std::memcpy(initial_chain_.data(), chain.data(), block_size);
  chain_ = initial_chain_;
  key_len_ = key_len;
  block_size_ = block_size;
  return Status::Ok();
}

Status Rijndael::Check(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const {
  if (!has_key()) return Status::InvalidArgument("Rijndael: no key has been set");
  if (in.size() % block_size_ != 0) {
    return Status::InvalidArgument("Rijndael: input of " + std::to_string(in.size()) +
                                   " bytes is not a multiple of the block size " +
                                   std::to_string(block_size_));
  }
  if (out.size() < in.size()) {
    return Status::InvalidArgument("Rijndael: output of " + std::to_string(out.size()) +
                                   " bytes is shorter than the input of " +
                                   std::to_string(in.size()));
  }
  if (PartiallyOverlap(in.data(), out.data(), in.size())) {
    return Status::InvalidArgument("Rijndael: input and output overlap");
  }
  return Status::Ok();
}

Status Rijndael::Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                         Mode mode) {
  KEX_RETURN_IF_ERROR(Check(in, out));
  if (in.empty()) return Status::Ok();
  if (aes_) {
    if (mode == Mode::kEcb) return aes_->EncryptEcb(in, out);
    return aes_->EncryptCbc(in, out, std::span(chain_).first<crypto::AesKey::kBlockSize>());
  }
  const std::size_t blocks = in.size() / block_size_;
  if (mode == Mode::kEcb) {
    core_->EncryptEcb(in.data(), out.data(), blocks);
  } else {
    core_->EncryptCbc(in.data(), out.data(), blocks, chain_.data());
  }
  return Status::Ok();
}

Status Rijndael::Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                         Mode mode) {
  KEX_RETURN_IF_ERROR(Check(in, out));
  if (in.empty()) return Status::Ok();
  if (aes_) {
    if (mode == Mode::kEcb) return aes_->DecryptEcb(in, out);
    return aes_->DecryptCbc(in, out, std::span(chain_).first<crypto::AesKey::kBlockSize>());
  }
  const std::size_t blocks = in.size() / block_size_;
  if (mode == Mode::kEcb) {
    core_->DecryptEcb(in.data(), out.data(), blocks);
  } else {
    core_->DecryptCbc(in.data(), out.data(), blocks, chain_.data());
  }
  return Status::Ok();
}

}  // namespace kex
