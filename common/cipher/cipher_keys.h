// CipherKeys: the suite's three built-in cipher keys, and the four ciphers
// built from them.
//
//   frame key       16 bytes   frames (AES ECB) and registry records (AES CBC,
//                              starting from a chain value of 16 zero bytes)
//   directory key   32 bytes   directory files (32-byte blocks, ECB)
//   backup chain    32 bytes   initial chain value of backups (32-byte blocks,
//                              CBC, keyed with the directory key)
//
// Each has a built-in default and may be set in "ciphers.ini" in the data
// root, section [Ciphers], keys FrameKey, DirectoryKey and BackupChain, each
// as exactly twice as many hexadecimal digits as it has bytes (either case).
// A missing file or key gives the default; a value that is present but
// malformed is an error, never the default. common/cipher/README.md describes
// the file.
//
// Thread-safety: a CipherKeys is an immutable value; use it from any thread.
// The ciphers it builds are not safe for concurrent use (see rijndael.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include "common/cipher/rijndael.h"
#include "platform/data_root.h"
#include "platform/status.h"

namespace kex {

// A Rijndael object together with the mode of the one use it serves, so that
// its callers cannot pick the wrong mode. Same contract as Rijndael.
class BoundCipher {
 public:
  BoundCipher(Rijndael rijndael, Rijndael::Mode mode)
      : rijndael_(std::move(rijndael)), mode_(mode) {}

  Rijndael::Mode mode() const { return mode_; }
  std::size_t block_size() const { return rijndael_.block_size(); }
  std::span<const std::uint8_t> chain() const { return rijndael_.chain(); }
  void ResetChain() { rijndael_.ResetChain(); }

  Status Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    return rijndael_.Encrypt(in, out, mode_);
  }
  Status Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    return rijndael_.Decrypt(in, out, mode_);
  }
  Status EncryptInPlace(std::span<std::uint8_t> data) { return rijndael_.EncryptInPlace(data, mode_); }
  Status DecryptInPlace(std::span<std::uint8_t> data) { return rijndael_.DecryptInPlace(data, mode_); }

 private:
  Rijndael rijndael_;
  Rijndael::Mode mode_;
};

class CipherKeys {
 public:
  static constexpr std::size_t kFrameKeySize = 16;
  static constexpr std::size_t kDirectoryKeySize = 32;
  static constexpr std::size_t kBackupChainSize = 32;
  using FrameKey = std::array<std::uint8_t, kFrameKeySize>;
  using DirectoryKey = std::array<std::uint8_t, kDirectoryKeySize>;
  using BackupChain = std::array<std::uint8_t, kBackupChainSize>;

  static constexpr std::string_view kFileName = "ciphers.ini";
  static constexpr std::string_view kSection = "Ciphers";
  static constexpr std::string_view kFrameKeyName = "FrameKey";
  static constexpr std::string_view kDirectoryKeyName = "DirectoryKey";
  static constexpr std::string_view kBackupChainName = "BackupChain";

  // The built-in defaults.
  CipherKeys();

  // Reads kFileName in `root`. See LoadFile.
  static Result<CipherKeys> Load(const platform::DataRoot& root);
  // Reads the settings file at `path`. Each key that is missing, and all of
  // them when the file is missing, keeps its default. InvalidArgument, naming
  // the file, the key and the number of digits expected, when a value is not
  // exactly that many hexadecimal digits; IoError when the file exists but
  // cannot be read.
  static Result<CipherKeys> LoadFile(const std::filesystem::path& path);

  const FrameKey& frame_key() const { return frame_key_; }
  const DirectoryKey& directory_key() const { return directory_key_; }
  const BackupChain& backup_chain() const { return backup_chain_; }

  // The four ciphers of the suite, each a new object with its chain value at
  // the start. Fails only when the cipher cannot be set up (see Rijndael).
  //   frame:            16-byte blocks, frame key, ECB
  //   registry record:  16-byte blocks, frame key, CBC from 16 zero bytes
  //   directory:        32-byte blocks, directory key, ECB
  //   backup:           32-byte blocks, directory key, CBC from the backup chain
  Result<BoundCipher> MakeFrameCipher() const;
  Result<BoundCipher> MakeRegistryRecordCipher() const;
  Result<BoundCipher> MakeDirectoryCipher() const;
  Result<BoundCipher> MakeBackupCipher() const;

 private:
  FrameKey frame_key_;
  DirectoryKey directory_key_;
  BackupChain backup_chain_;
};

}  // namespace kex
