// KeyContainer: one machine key container, the file
// <root>/crypto/<name>.pem (key_files.h).
//
// The file holds the container's exchange key pair, an RSA-1024 private key
// in PKCS#8 PEM form, or nothing at all: an empty file (blanks only) is a
// container without an exchange key yet. Anything else - unreadable, larger
// than 64 KiB, another kind of key, another key size - is a bad container.
//
// Processes share containers: readers take a shared flock(2) lock on the
// file while they read it and GenerateExchangeKey takes an exclusive one
// while it writes, so nobody ever reads a half-written key; when two
// processes want to generate the key of one container, the second one takes
// the key the first one stored.
//
// Errors are errno values (the traces of the acquire rule show them), plus
// EBADMSG for a bad container and kKeyGenerationFailed when OpenSSL could not
// make a key pair.
//
// Thread-safety: a KeyContainer is a value; distinct objects may be used from
// distinct threads.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "common/crypto/rsa_key.h"
#include "common/keyset/key_files.h"

namespace kex {

// The size of every exchange key.
inline constexpr unsigned kExchangeKeyBits = 1024;
// GenerateExchangeKey's error when no key pair could be made.
inline constexpr int kKeyGenerationFailed = -1;

class KeyContainer {
 public:
  // Opens the existing container `file`. On failure sets `*err` (ENOENT when
  // there is none, EBADMSG when its contents are bad, another errno value
  // when it cannot be read) and returns nothing.
  static std::optional<KeyContainer> Open(const std::filesystem::path& file, int* err);

  // Creates `file` as a new container without a key (creating the key folder
  // too), with the mode and group of `access`. When another process creates
  // it at the same moment, opens that one instead. On failure sets `*err`.
  static std::optional<KeyContainer> Create(const platform::DataRoot& root,
                                            const std::filesystem::path& file,
                                            const KeyFileAccess& access, int* err);

  // Removes the container file. Returns 0 or the errno value of the failure
  // (ENOENT when there was none).
  static int Delete(const std::filesystem::path& file);

  const std::filesystem::path& path() const { return path_; }
  // The exchange key as read by Open/Create, if the container had one.
  const std::optional<crypto::RsaKeyPair>& exchange_key() const { return key_; }

  // Makes a new exchange key and stores it in the container file, unless the
  // file holds one by now (another process stored it): then that one is
  // taken. On success exchange_key() is set. On failure sets `*err`; the file
  // is then left without a key.
  bool GenerateExchangeKey(int* err);

 private:
  explicit KeyContainer(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
  std::optional<crypto::RsaKeyPair> key_;
};

}  // namespace kex
