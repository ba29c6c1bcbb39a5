// The safe-mode token file (".smt", 512 bytes) and its digests.
//
// Both digests are MD5 over tag + middle + hardware-profile GUID text: the
// machine digest has the fixed machine text as middle, the code digest the
// token code the user types. Layout (two halves of 256 bytes, `h` = 0, 256):
//   h+0 ring offset (random)   h+1 mix mask (random)
//   h+2 format marker 01 00 00 01, mixed     h+10 the bytes 1..15, mixed
//   h+40 ring of 200 bytes: the 16-byte digest mixed, its pairs starting at
//        the ring offset (minus 200 when >= 200), wrapping to the ring start
//   first half: 240 MD5 of bytes 0-239; second half: 496 MD5 of bytes 0-495.
// Every other byte is random filler. Ring 1 holds the machine digest, ring 2
// the code digest.
//
// Thread-safety: pure functions, except the settings read from the data root.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/crypto/md5.h"
#include "keyledger/api/library.h"
#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::keyledger {

inline constexpr std::size_t kTokenSize = 512;
using TokenBytes = std::array<uint8_t, kTokenSize>;

// The two fixed texts of the digests: settings Tag and MachineText of section
// [Token] in <root>/keyledger.ini, with these defaults. Their lengths are
// fixed; a setting of another length is an error.
inline constexpr std::string_view kDefaultTokenTag = "KexSafeModeToken";
inline constexpr std::string_view kDefaultTokenMachineText = "KeyledgerMch";
inline constexpr std::size_t kTokenTagLength = 16;
inline constexpr std::size_t kTokenMachineTextLength = 12;
static_assert(kDefaultTokenTag.size() == kTokenTagLength &&
              kDefaultTokenMachineText.size() == kTokenMachineTextLength);

struct TokenSettings {
  std::string tag;
  std::string machine_text;
};

// InvalidArgument when a setting has the wrong length.
Result<TokenSettings> ReadTokenSettings(const platform::DataRoot& root);

// MD5 of tag + middle + guid.
Result<crypto::Md5Digest> TokenDigest(std::string_view tag, std::string_view middle, std::string_view guid);

// Writes the token into `token`, which holds random bytes on entry (the ring
// offsets, masks and filler are taken from them).
Status BuildToken(TokenBytes& token, const crypto::Md5Digest& machine, const crypto::Md5Digest& code);

// True when `bytes` is at least a token long, both half digests match and
// ring 1 holds `machine`.
bool TokenFitsMachine(std::span<const uint8_t> bytes, const crypto::Md5Digest& machine);

// The digest held in ring 2. REQUIRES: bytes.size() >= kTokenSize.
crypto::Md5Digest TokenCodeDigest(std::span<const uint8_t> bytes);

// ExportSaveModeTokenDlg's work after the frame: 0 written; PW_ERROR_CANCEL
// (code dialog cancelled, or another token dialog open); 0xFFFE save dialog
// cancelled; 0xFFFF the file cannot be written (or the machine's identity or
// the settings cannot be used).
uint16_t ExportTokenDialog(Library& lib);

// Holds the process's "token dialog open" flag for its scope; `acquired()`
// is false when another token dialog holds it.
class TokenDialogFlag {
 public:
  TokenDialogFlag();
  ~TokenDialogFlag();
  TokenDialogFlag(const TokenDialogFlag&) = delete;
  TokenDialogFlag& operator=(const TokenDialogFlag&) = delete;
  bool acquired() const { return acquired_; }

 private:
  bool acquired_;
};

}  // namespace kex::keyledger
