// Parsing the plaintext payload of a stored copy (versions 8.3, 8.0, 7.1):
//   i32 data revision, i32 payload format, i32 image size S, S image bytes,
//   i32 DVR section size, then the section (i32 count, 40-byte entries, spare),
//   i32 group section size, then the section (i32 count, sized items, spare),
//   from format 4: i32 digest size, the digest,
//   from revision 19: i32 e-mail count, entries (340 bytes at revision 19,
//   2580 above),
//   i32 profile count, 866-byte profile tables (required from revision 26;
//   read before that when the bytes are there), 8 zero bytes.
// Section sizes come from the stored size fields, not from the counts.
//
// Thread-safety: pure function.
#pragma once

#include <cstdint>
#include <span>

#include "keyledger/store/image_convert.h"
#include "keyledger/store/lists.h"
#include "keyledger/store/value_names.h"
#include "platform/status.h"

namespace kex::keyledger {

// Revision from which the payload has an e-mail section, and the size of its
// entries at that revision (later revisions store whole STR_EMAIL entries).
inline constexpr int32_t kFirstEmailRevision = 19;
inline constexpr std::size_t kShortEmailSize = 340;
// Payload format from which the digest fields are present.
inline constexpr int32_t kFirstDigestFormat = 4;
// Bytes of one stored profile table: ID, profile name, 800-byte table.
inline constexpr std::size_t kStoredProfileSize = 866;

struct DecodedPayload {
  int32_t revision = 0;
  int32_t format = 0;
  StoreImage image;  // converted to the current layout
  // DVRs and groups as stored; e-mail entries as stored (empty texts kept,
  // levels not refreshed); profiles keyed by the stored ID; the digest.
  StoreLists lists;
};

// Corruption for anything truncated or inconsistent; nothing is returned
// half-filled.
Result<DecodedPayload> ParsePayload(StorageVersion version, std::span<const uint8_t> bytes);

}  // namespace kex::keyledger
