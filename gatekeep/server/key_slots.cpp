/*
 * Keeps five server key pairs behind one lock and wraps the crypto library's payload calls. Create
 * fills every slot or, on any failure, releases them all; SlotFor hands out a copy of slot `ref
 * mod 5`. OpenPayload and SealPayload turn the library's result buffers into vectors through
 * TakeBuffer, which always frees the buffer.
 */
#include "gatekeep/server/key_slots.h"

#include <cstring>

#include "common/kwcrypto/kwcrypto.h"

namespace kex::gatekeep::server {

namespace kw = kex::kwcrypto;

namespace {

// The key length asked of the library (1024 bits in the upper 16 bits).
constexpr uint32_t kKeyFlags = 0x04000000;

void ReleaseSlot(protocol::RsaKeyData& slot) {
  if (slot.key != 0) kw::KwCryptDestroyKey(slot.key);
  if (slot.context != 0) kw::KwCrypUninit(slot.context);
  // The slot is reset after release, so a second release sees zeros and destroys nothing twice.
  slot = protocol::RsaKeyData{};
}

std::optional<std::vector<uint8_t>> TakeBuffer(kw::KwCryptBuffer* buffer) {
  if (buffer == nullptr) return std::nullopt;
  std::optional<std::vector<uint8_t>> out;
  // Copies only a sane buffer, with a non-negative length and data present when the length is not
  // 0; a zero length gives an empty vector, not nullopt.
  if (buffer->length >= 0 && (buffer->length == 0 || buffer->data != nullptr)) {
    out.emplace(buffer->data, buffer->data + buffer->length);
  }
  kw::KwFreeCryptBuffer(buffer);
  return out;
}

}  // namespace

Status KeySlots::Create() {
  std::lock_guard<std::mutex> lock(mu_);
  for (protocol::RsaKeyData& slot : slots_) {
    slot = protocol::RsaKeyData{};
    slot.context = kw::KwCrypInit(0, 0);
    if (slot.context != 0) slot.key = kw::KwCryptGenKey(slot.context, kKeyFlags);
    // `length` goes in as the blob capacity and comes back as the exported size, which is then
    // range-checked.
    int32_t length = static_cast<int32_t>(protocol::kKeyBlobSize);
    if (slot.key == 0 || kw::KwExportPublicKey(slot.key, &length, slot.blob) == 0 || length <= 0 ||
        length > static_cast<int32_t>(protocol::kKeyBlobSize)) {
      // Slots already made earlier in this loop are released too, so a failed Create leaves every
      // slot empty.
      for (protocol::RsaKeyData& s : slots_) ReleaseSlot(s);
      return Status::Unsupported("the server key pairs of the secure mode cannot be made");
    }
    slot.blobLength = length;
  }
  return Status::Ok();
}

void KeySlots::Release() {
  std::lock_guard<std::mutex> lock(mu_);
  for (protocol::RsaKeyData& slot : slots_) ReleaseSlot(slot);
}

protocol::RsaKeyData KeySlots::SlotFor(uint32_t session_ref) const {
  std::lock_guard<std::mutex> lock(mu_);
  // Example: session reference 12 uses slot 2; the copy is returned while the lock is held.
  return slots_[session_ref % kKeySlotCount];
}

bool SecureLayerUsable() {
  // The library's crypto package is installed before support is queried.
  kw::KwInstallCryptEnpack();
  return kw::IsSupportKwCryp(0) != 0;
}

std::optional<std::vector<uint8_t>> OpenPayload(uint32_t key, std::span<const uint8_t> sealed) {
  // A zero key or an empty payload is refused without calling the library.
  if (key == 0 || sealed.empty()) return std::nullopt;
  return TakeBuffer(kw::KwDecrypt(key, sealed.data(), static_cast<int32_t>(sealed.size())));
}

std::optional<std::vector<uint8_t>> SealPayload(const protocol::RsaKeyData& record, std::span<const uint8_t> plain) {
  if (record.key == 0 || record.blobLength <= 0 || record.blobLength > static_cast<int32_t>(protocol::kKeyBlobSize)) {
    return std::nullopt;
  }
  return TakeBuffer(kw::KwEncryptByKey(record.context, record.blob, record.blobLength, plain.data(),
                                       static_cast<int32_t>(plain.size())));
}

}  // namespace kex::gatekeep::server
