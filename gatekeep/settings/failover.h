// The failover entries: up to two other authentication servers that clients
// may turn to. Each is kept under the main key as the binary value
// "AutoFailover_0" / "AutoFailover_1": a 384-byte record enciphered with the
// registry-record cipher (record_cipher.h), or an empty value when the entry
// is unused.
//
// Thread-safety: as for protected_record.h; the caller serialises calls that
// share a cipher object.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/cipher/cipher_keys.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::gatekeep {

inline constexpr std::size_t kFailoverCount = 2;
inline constexpr uint16_t kFailoverRecordVersion = 8300;
// Stored records older than this are ignored.
inline constexpr uint16_t kMinFailoverRecordVersion = 8100;
inline constexpr std::size_t kMaxFailoverAddressLength = 261;

struct FailoverEntry {
  int32_t port = 3663;
  std::string authorized_id;        // at most 32 bytes
  std::string authorized_password;  // at most 32 bytes
  std::string address;              // at most 261 bytes; empty = unused

  bool used() const { return !address.empty(); }
  // Exact equality; see SameFailoverEntries for the comparison of the dialog.
  bool operator==(const FailoverEntry&) const = default;
};

using FailoverEntries = std::array<FailoverEntry, kFailoverCount>;

#pragma pack(push, 1)
// One entry before enciphering. Little-endian, texts NUL-terminated.
struct FailoverRecord {
  platform::SystemTime written;  // deciphers to junk after a chained write; unused
  int32_t port;
  uint16_t version;
  uint16_t zero1;
  char authorized_id[33];
  char authorized_password[33];
  char address[262];
  uint8_t zero2[16];
  platform::SystemTime written2;
};
#pragma pack(pop)
static_assert(std::endian::native == std::endian::little, "records are stored little-endian");
static_assert(sizeof(FailoverRecord) == 384);
static_assert(offsetof(FailoverRecord, port) == 16);
static_assert(offsetof(FailoverRecord, version) == 20);
static_assert(offsetof(FailoverRecord, zero1) == 22);
static_assert(offsetof(FailoverRecord, authorized_id) == 24);
static_assert(offsetof(FailoverRecord, authorized_password) == 57);
static_assert(offsetof(FailoverRecord, address) == 90);
static_assert(offsetof(FailoverRecord, zero2) == 352);
static_assert(offsetof(FailoverRecord, written2) == 368);

// "AutoFailover_<index>".
std::string FailoverValueName(std::size_t index);

// The checks of the entry dialog: the address is not empty, the port is
// 1-65535, the ID is not empty; and every text fits its field.
// InvalidArgument naming the first failed check.
Status ValidateFailoverEntry(const FailoverEntry& entry);

// True when both lists hold the same entries: ports equal, texts equal
// without regard to case.
bool SameFailoverEntries(const FailoverEntries& a, const FailoverEntries& b);

// Reads both values from the main key of `hklm`, deciphering each stored
// record with `cipher` (advancing its chain value). An entry stays unused
// when its value is missing, empty, not exactly 384 bytes long, of a version
// below 8100 or holds an unterminated text. The entries are always filled;
// the Status names the first value that was present but had to be ignored.
Status LoadFailoverEntries(platform::Registry& hklm, BoundCipher& cipher,
                           FailoverEntries* entries);

// Writes both values in one transaction: a used entry as its enciphered
// record (time fields from `clock`), an unused one as an empty value.
// InvalidArgument (nothing written) when a used entry fails
// ValidateFailoverEntry.
Status SaveFailoverEntries(platform::Registry& hklm, BoundCipher& cipher,
                           const platform::Clock& clock, const FailoverEntries& entries);

// The saving step of the "Server Setup" dialog: when `edited` differs from
// `*current` (SameFailoverEntries), saves `edited` and takes it over.
// Returns whether anything changed; on failure `*current` is left as it was.
Result<bool> SaveFailoverEntriesIfChanged(platform::Registry& hklm, BoundCipher& cipher,
                                          const platform::Clock& clock,
                                          const FailoverEntries& edited,
                                          FailoverEntries* current);

}  // namespace kex::gatekeep
