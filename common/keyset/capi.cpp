#include "common/keyset/capi.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/crypto/md5.h"
#include "common/keyset/nibble_transposition.h"
#include "common/keyset/session_key_blob.h"
#include "platform/debug_output.h"

namespace kex {

namespace {

constexpr char kMainContainer[] = "Kex.Cryptographic.Context";
constexpr int kLastContainerKeySet = 4;

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buf, std::min<std::size_t>(n, sizeof(buf) - 1));
}

// "Kex.Cryptographic.SnbContext-%03d".
std::string NumberedContainer(int key_set) {
  return Format("Kex.Cryptographic.SnbContext-%03d", key_set);
}

// The provider parameter query of the acquire traces: whether the
// provider's algorithms (RC2 for session keys) can be enumerated here.
const char* ProvParamResult() { return crypto::Rc2Available().ok() ? "Success" : "False"; }

}  // namespace

CMyCAPI::CMyCAPI(platform::DataRoot root, CapiOptions options)
    : root_(std::move(root)),
      options_(std::move(options)),
      access_(KeyFileAccess::ForGroup(options_.key_group)) {}

CMyCAPI::~CMyCAPI() { ReleaseAll(); }

void CMyCAPI::Trace(std::string_view text) const {
  if (options_.trace) options_.trace(text);
}

void CMyCAPI::ReleaseAll() {
  data_key_.reset();
  exchange_key_.reset();
  container_.reset();
}

std::string CMyCAPI::KeyLocation() const {
  if (UsesTransposition()) return "";
  return ContainerPath(root_, key_set_ == 0 ? std::string(kMainContainer) : NumberedContainer(key_set_)).string();
}

int CMyCAPI::SelectKeySet(int n) {
  if (n < 0 || n > kFrenchKeySet || n == key_set_) return key_set_;
  key_set_ = n;
  if (n == kFrenchKeySet) return key_set_;
  if (container_) {
    ReleaseAll();
    AcquireProvider();
  }
  return key_set_;
}

std::optional<KeyContainer> CMyCAPI::AcquireContainer(const std::string& name) {
  const std::filesystem::path file = ContainerPath(root_, name);
  int err = 0;
  if (std::optional<KeyContainer> opened = KeyContainer::Open(file, &err)) {
    Trace(std::string("      Crypto: Get Context Success:\r\n      GetProvParam ") +
          ProvParamResult());
    return opened;
  }
  Trace(Format("      Crypto: Get Context1 Error=%x", static_cast<unsigned>(err)));
  const int kill = KeyContainer::Delete(file);
  Trace(kill == 0 ? std::string("      Crypto:Try to Kill bad Context OK")
                  : Format("      Crypto:Try to Kill bad Context false Error=%x",
                           static_cast<unsigned>(kill)));
  std::optional<KeyContainer> created = KeyContainer::Create(root_, file, access_, &err);
  if (!created) {
    Trace(Format("      Crypto:Get Context2 False Error=0x%X", static_cast<unsigned>(err)));
    return std::nullopt;
  }
  Trace(std::string("      Crypto:Get Context2 Success:\r\n      GetProvParam ") +
        ProvParamResult());
  return created;
}

bool CMyCAPI::AcquireProvider() {
  if (UsesTransposition()) return false;
  if (container_) return true;
  if (key_set_ == 0) {
    container_ = AcquireContainer(kMainContainer);
    if (!container_) {
      // The patch: the numbered container 0, opened as it stands.
      int err = 0;
      container_ = KeyContainer::Open(ContainerPath(root_, NumberedContainer(0)), &err);
      if (container_) {
        Trace(std::string("      Crypto(Patch): Get Zero Context Success:\r\n      GetProvParam ") +
              ProvParamResult());
        Trace("      Crypto:PatchZeroCSP Success");
      } else {
        Trace(Format("      Crypto(Patch): Get Zero Context Error=%x", static_cast<unsigned>(err)));
        key_set_ = 1;
      }
    }
  }
  while (!container_ && key_set_ >= 1 && key_set_ <= kLastContainerKeySet) {
    container_ = AcquireContainer(NumberedContainer(key_set_));
    if (!container_) ++key_set_;
  }
  return container_.has_value();
}

const crypto::RsaKeyPair* CMyCAPI::GetExchangeKey() {
  if (exchange_key_) return &*exchange_key_;
  if (!container_) {
    Trace("      Crypto:Get PublicKey Err=ERROR_INVALID_HANDLE");
    return nullptr;
  }
  if (!container_->exchange_key()) {
    Trace("      Crypto:Get PublicKey Err=NTE_NO_KEY");
    int err = 0;
    if (!container_->GenerateExchangeKey(&err)) {
      Trace(err == kKeyGenerationFailed
                ? std::string("      Crypto:Create PublicKey Err=NTE_FAIL")
                : Format("      Crypto:Create PublicKey Err=0x%X", static_cast<unsigned>(err)));
      return nullptr;
    }
  }
  exchange_key_ = container_->exchange_key();
  return &*exchange_key_;
}

bool CMyCAPI::NewSessionKey(uint8_t blob[kKeyBlobSize], bool keep) {
  if (UsesTransposition()) return true;
  if (blob == nullptr || !AcquireProvider()) return false;
  const crypto::RsaKeyPair* exchange_key = GetExchangeKey();
  if (exchange_key == nullptr) return false;
  Result<crypto::Rc2Key> key = crypto::Rc2Key::Generate();
  if (!key.ok()) return false;
  Result<KeyBlob> wrapped = WrapSessionKey(*exchange_key, *key);
  if (!wrapped.ok()) return false;
  std::copy(wrapped->begin(), wrapped->end(), blob);
  if (keep) data_key_ = std::move(key).value();
  return true;
}

bool CMyCAPI::ImportSessionKey(const uint8_t blob[kKeyBlobSize]) {
  if (options_.french) {
    Trace("      Crypto: Is French 98");
    return true;
  }
  Trace("      Crypto: Is not French 98");
  if (key_set_ == kFrenchKeySet) {
    Trace("      Crypto: Use French Way");
    return true;
  }
  if (!AcquireProvider()) {
    Trace("      Crypto:GetCSP False");
    return false;
  }
  const crypto::RsaKeyPair* exchange_key = GetExchangeKey();
  if (exchange_key == nullptr) {
    Trace("      Crypto:Get Public False");
    return false;
  }
  // A failed import leaves no data key: data must not be read with the key
  // of an earlier copy.
  data_key_.reset();
  if (blob == nullptr) {
    Trace("      Crypto:Import False Err=ERROR_INVALID_PARAMETER");
    return false;
  }
  std::string_view error;
  std::optional<crypto::Rc2Key> key = UnwrapSessionKey(
      *exchange_key, std::span<const uint8_t, kKeyBlobSize>(blob, kKeyBlobSize), &error);
  if (!key) {
    Trace("      Crypto:Import False Err=" + std::string(error));
    return false;
  }
  data_key_ = std::move(key);
  Trace("      Crypto:Get Import Success");
  return true;
}

bool CMyCAPI::DerivePassPhraseKey(std::string_view phrase) {
  if (UsesTransposition()) return true;
  if (!AcquireProvider()) {
    Trace("      Crypto:GetCSP False");
    return false;
  }
  const crypto::RsaKeyPair* exchange_key = GetExchangeKey();
  if (exchange_key == nullptr) {
    Trace("      Crypto:Get Public False");
    return false;
  }
  data_key_.reset();
  Result<std::vector<uint8_t>> der = exchange_key->ToDer();
  if (!der.ok()) return false;
  std::vector<uint8_t> material(phrase.begin(), phrase.end());
  material.insert(material.end(), der->begin(), der->end());
  Result<crypto::Md5Digest> digest = crypto::Md5(material);
  std::fill(material.begin(), material.end(), 0);
  std::fill(der->begin(), der->end(), 0);
  if (!digest.ok()) return false;
  Result<crypto::Rc2Key> key = crypto::Rc2Key::Create(*digest);
  if (!key.ok()) return false;
  data_key_ = std::move(key).value();
  return true;
}

void CMyCAPI::EncryptFailed(int error) {
  const std::string text = Format("CryptEncrypt false Error=0x%X", static_cast<unsigned>(error));
  if (options_.message) {
    options_.message(text);
  } else {
    platform::DebugOutput(text + "\n");
  }
}

bool CMyCAPI::Encrypt(uint8_t* buffer, std::size_t* length, std::size_t capacity) {
  if (length == nullptr) {
    EncryptFailed(EINVAL);
    return false;
  }
  if (buffer != nullptr && *length > capacity) {
    EncryptFailed(ENOBUFS);
    return false;
  }
  if (UsesTransposition()) {
    if (buffer != nullptr) TransposeNibbles(std::span<uint8_t>(buffer, *length));
    return true;
  }
  if (!data_key_) {
    *length = 0;
    EncryptFailed(ENOKEY);
    return false;
  }
  if (*length > std::numeric_limits<std::size_t>::max() - crypto::Rc2Key::kBlockSize) {
    EncryptFailed(EOVERFLOW);
    return false;
  }
  const std::size_t needed = crypto::Rc2Key::PaddedSize(*length);
  if (buffer == nullptr) {
    *length = needed;
    return true;
  }
  if (needed > capacity) {
    *length = needed;
    EncryptFailed(ENOBUFS);
    return false;
  }
  Result<std::size_t> size =
      data_key_->EncryptInPlace(std::span<uint8_t>(buffer, capacity), *length);
  if (!size.ok()) {
    EncryptFailed(EIO);
    return false;
  }
  *length = *size;
  return true;
}

bool CMyCAPI::Decrypt(uint8_t* buffer, std::size_t* length) {
  if (length == nullptr || (buffer == nullptr && *length != 0)) return false;
  if (UsesTransposition()) {
    if (buffer != nullptr) TransposeNibbles(std::span<uint8_t>(buffer, *length));
    return true;
  }
  if (!data_key_ || buffer == nullptr) return false;
  Result<std::size_t> size = data_key_->DecryptInPlace(std::span<uint8_t>(buffer, *length));
  if (!size.ok()) return false;
  *length = *size;
  return true;
}

}  // namespace kex
