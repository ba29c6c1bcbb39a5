#include "common/kwcrypto/kwcrypto.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/crypto/sealed_box.h"
#include "common/kwcrypto/key_blob.h"

namespace kex::kwcrypto {

namespace {

using crypto::SealKeyPair;

struct KeyEntry {
  std::uint32_t context;
  // Shared with calls that are using the pair when it is destroyed.
  std::shared_ptr<const SealKeyPair> pair;
};

// The process-wide table of contexts and keys. Contexts and keys share one
// number space, so a key handle is never taken for a context or back.
class HandleTable {
 public:
  static HandleTable& Get() {
    static HandleTable table;
    return table;
  }

  std::uint32_t AddContext() {
    std::lock_guard lock(mu_);
    const std::uint32_t handle = NextFree();
    contexts_.emplace(handle, 0);
    return handle;
  }

  std::uint32_t AddKey(std::uint32_t context, std::shared_ptr<const SealKeyPair> pair) {
    std::lock_guard lock(mu_);
    if (!contexts_.contains(context)) return 0;
    const std::uint32_t handle = NextFree();
    keys_.emplace(handle, KeyEntry{context, std::move(pair)});
    return handle;
  }

  bool HasContext(std::uint32_t context) {
    std::lock_guard lock(mu_);
    return contexts_.contains(context);
  }

  std::shared_ptr<const SealKeyPair> Key(std::uint32_t key) {
    std::lock_guard lock(mu_);
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : it->second.pair;
  }

  void RemoveKey(std::uint32_t key) {
    std::shared_ptr<const SealKeyPair> last;  // released after the lock
    std::lock_guard lock(mu_);
    auto it = keys_.find(key);
    if (it == keys_.end()) return;
    last = std::move(it->second.pair);
    keys_.erase(it);
  }

  void RemoveContext(std::uint32_t context) {
    std::vector<std::shared_ptr<const SealKeyPair>> last;  // released after the lock
    std::lock_guard lock(mu_);
    if (contexts_.erase(context) == 0) return;
    for (auto it = keys_.begin(); it != keys_.end();) {
      if (it->second.context == context) {
        last.push_back(std::move(it->second.pair));
        it = keys_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  // REQUIRES: mu_ held.
  std::uint32_t NextFree() {
    while (next_ == 0 || contexts_.contains(next_) || keys_.contains(next_)) ++next_;
    return next_++;
  }

  std::mutex mu_;
  std::uint32_t next_ = 1;                                     // GUARDED_BY(mu_)
  std::unordered_map<std::uint32_t, int> contexts_;            // GUARDED_BY(mu_)
  std::unordered_map<std::uint32_t, KeyEntry> keys_;           // GUARDED_BY(mu_)
};

KwCryptBuffer* NewBuffer(std::vector<std::uint8_t>& bytes) {
  auto* buffer = new (std::nothrow) KwCryptBuffer{static_cast<std::int32_t>(bytes.size()), nullptr};
  if (buffer == nullptr) return nullptr;
  buffer->data = new (std::nothrow) std::uint8_t[std::max<std::size_t>(bytes.size(), 1)];
  if (buffer->data == nullptr) {
    delete buffer;
    return nullptr;
  }
  std::copy(bytes.begin(), bytes.end(), buffer->data);
  crypto::WipeBytes(bytes);
  return buffer;
}

// data[0, length) when it describes a readable range.
bool ValidRange(const std::uint8_t* data, std::int32_t length) {
  return length >= 0 && (data != nullptr || length == 0);
}

}  // namespace

}  // namespace kex::kwcrypto

using kex::kwcrypto::HandleTable;

extern "C" {

bool KwInstallCryptEnpack() { return kex::crypto::InitSealedBoxes().ok(); }

int IsSupportKwCryp(int /*reserved*/) { return kex::crypto::InitSealedBoxes().ok() ? 1 : 0; }

std::uint32_t KwCrypInit(int /*reserved1*/, int /*reserved2*/) {
  if (!kex::crypto::InitSealedBoxes().ok()) return 0;
  return HandleTable::Get().AddContext();
}

std::uint32_t KwCryptGenKey(std::uint32_t context, std::uint32_t /*flags*/) {
  if (!HandleTable::Get().HasContext(context)) return 0;
  auto pair = kex::crypto::SealKeyPair::Generate();
  if (!pair.ok()) return 0;
  return HandleTable::Get().AddKey(
      context, std::make_shared<const kex::crypto::SealKeyPair>(std::move(pair).value()));
}

int KwExportPublicKey(std::uint32_t key, std::int32_t* blob_length, std::uint8_t* blob) {
  if (blob_length == nullptr) return 0;
  auto pair = HandleTable::Get().Key(key);
  if (pair == nullptr) return 0;
  constexpr auto kSize = static_cast<std::int32_t>(kex::kwcrypto::kKeyBlobSize);
  if (blob == nullptr) {
    *blob_length = kSize;
    return 1;
  }
  if (*blob_length < kSize) {
    *blob_length = kSize;
    return 0;
  }
  const kex::kwcrypto::KeyBlob bytes = kex::kwcrypto::EncodeKeyBlob(pair->public_key());
  std::copy(bytes.begin(), bytes.end(), blob);
  *blob_length = kSize;
  return 1;
}

KwCryptBuffer* KwDecrypt(std::uint32_t key, const std::uint8_t* data, std::int32_t length) {
  if (!kex::kwcrypto::ValidRange(data, length)) return nullptr;
  auto pair = HandleTable::Get().Key(key);
  if (pair == nullptr) return nullptr;
  auto plain = pair->Open(std::span(data, static_cast<std::size_t>(length)));
  if (!plain.ok()) return nullptr;
  return kex::kwcrypto::NewBuffer(plain.value());
}

KwCryptBuffer* KwEncryptByKey(std::uint32_t context, const std::uint8_t* blob,
                              std::int32_t blob_length, const std::uint8_t* data,
                              std::int32_t length) {
  if (!kex::kwcrypto::ValidRange(blob, blob_length) || !kex::kwcrypto::ValidRange(data, length)) {
    return nullptr;
  }
  if (!HandleTable::Get().HasContext(context)) return nullptr;
  auto peer = kex::kwcrypto::DecodeKeyBlob(std::span(blob, static_cast<std::size_t>(blob_length)));
  if (!peer.ok()) return nullptr;
  auto box = kex::crypto::SealTo(*peer, std::span(data, static_cast<std::size_t>(length)));
  if (!box.ok()) return nullptr;
  return kex::kwcrypto::NewBuffer(box.value());
}

void KwFreeCryptBuffer(KwCryptBuffer* buffer) {
  if (buffer == nullptr) return;
  if (buffer->data != nullptr && buffer->length > 0) {
    kex::crypto::WipeBytes(std::span(buffer->data, static_cast<std::size_t>(buffer->length)));
  }
  delete[] buffer->data;
  delete buffer;
}

void KwCryptDestroyKey(std::uint32_t key) { HandleTable::Get().RemoveKey(key); }

void KwCrypUninit(std::uint32_t context) { HandleTable::Get().RemoveContext(context); }

}  // extern "C"
