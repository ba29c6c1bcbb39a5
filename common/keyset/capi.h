// CMyCAPI: the cipher of the numbered key sets 0-6 (see key_set_cipher.h).
//
// Key sets 0-4 keep an RSA-1024 exchange key pair in a key container, one file
// per container under <root>/crypto (key_container.h):
//   0    "Kex.Cryptographic.Context"; when that cannot be opened even after
//        recreating it, "Kex.Cryptographic.SnbContext-000" as it stands
//   1-4  "Kex.Cryptographic.SnbContext-%03d"
//   5    no container: acquiring always fails, so the caller moves on to 6
//   6    no container: the keyless nibble transposition (nibble_transposition.h)
// With the French flag set every key set behaves like 6.
//
// Session keys are RC2-CBC keys of 16 bytes with 128 effective key bits, zero
// chain value and PKCS#5 block padding. They travel as 140-byte key blobs
// wrapped with the exchange key (session_key_blob.h).
//
// The container is acquired lazily, on the first operation that needs it, and
// acquiring may move the key set on (0 -> 1 -> ... -> 5) when containers
// cannot be opened; key_set() then tells the key set actually in use, which
// is the one to name stored values after.
//
// Traces: every step of acquiring and importing reports through the TraceFn
// with the login flow's trace texts; error values in them are errno values
// (hexadecimal) or the symbolic names of the failing check.
//
// Thread-safety: none; used inside the store and registry locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/crypto/rc2.h"
#include "common/crypto/rsa_key.h"
#include "common/keyset/key_container.h"
#include "common/keyset/key_set_cipher.h"
#include "platform/data_root.h"

namespace kex {

// Receives the text of a message that the user should see.
using MessageFn = std::function<void(std::string_view text)>;

struct CapiOptions {
  // Trace texts; may be empty (no traces).
  TraceFn trace;
  // Shows "CryptEncrypt false Error=0x%X" when Encrypt fails. Empty: the text
  // goes to the debugger output (platform::DebugOutput), nobody sees it.
  MessageFn message;
  // The French flag: every key set acts like key set 6. Off on this platform;
  // tests and compatibility set it.
  bool french = false;
  // The group that shares the key containers (0660 files, 02770 folder) when
  // it exists; containers are owner-only otherwise.
  std::string key_group = std::string(kKeyGroup);
};

class CMyCAPI : public KeySetCipher {
 public:
  // The containers live under `root`. The key set starts at 0.
  explicit CMyCAPI(platform::DataRoot root, CapiOptions options = {});
  ~CMyCAPI() override;
  CMyCAPI(const CMyCAPI&) = delete;
  CMyCAPI& operator=(const CMyCAPI&) = delete;

  // KeySetCipher. A number outside 0-6 is refused: the current key set comes
  // back unchanged.
  int SelectKeySet(int n) override;
  int key_set() const override { return key_set_; }
  bool NewSessionKey(uint8_t blob[kKeyBlobSize], bool keep) override;
  bool ImportSessionKey(const uint8_t blob[kKeyBlobSize]) override;
  // On a capacity failure `*length` becomes the ciphertext length that would
  // have been needed. Without a data key (none made, imported or derived)
  // Encrypt and Decrypt fail, also for a null buffer.
  bool Encrypt(uint8_t* buffer, std::size_t* length, std::size_t capacity) override;
  bool Decrypt(uint8_t* buffer, std::size_t* length) override;
  // The container file of the current key set.
  std::string KeyLocation() const override;

  // Makes the data key an RC2 key derived from `phrase` and the exchange key
  // of the current key set's container: the 16 bytes of
  // MD5(phrase || the private key's PKCS#8 DER form). The same phrase thus
  // gives the same key wherever the same container is used, and another key
  // with another container. Key set 6 or French: true, nothing done.
  bool DerivePassPhraseKey(std::string_view phrase);

  // Opens the current key set's container (see the class comment); true when
  // one is open. Never opens one for key set 6 or with the French flag.
  bool AcquireProvider();
  bool french() const { return options_.french; }

 private:
  bool UsesTransposition() const { return options_.french || key_set_ == kFrenchKeySet; }
  void Trace(std::string_view text) const;
  void ReleaseAll();
  // Opens or recreates the named container with the traces of the acquire
  // rule; the container when it could be used.
  std::optional<KeyContainer> AcquireContainer(const std::string& name);
  // The exchange key of the open container, generated when it has none.
  const crypto::RsaKeyPair* GetExchangeKey();
  void EncryptFailed(int error);

  platform::DataRoot root_;
  CapiOptions options_;
  KeyFileAccess access_;
  int key_set_ = 0;
  std::optional<KeyContainer> container_;  // the acquired provider
  std::optional<crypto::RsaKeyPair> exchange_key_;
  std::optional<crypto::Rc2Key> data_key_;
};

}  // namespace kex
