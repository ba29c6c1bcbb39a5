// The recording-password package of the server: for the accounts that may
// play recordings of one DVR (function bit 0 on page 12 of their profile for
// that DVR), the page-12 camera mask, a digest of ID and password and the
// account's DVR bitmap, in a zero-filled list compressed as gzip.
//
// The package is owned by the library: one per process, built under a
// process-local mutex and replaced by the next successful build; a failed
// build leaves the earlier package as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "platform/clock.h"

namespace kex::keyledger {

inline constexpr std::size_t kRecordingListSize = 155512;
inline constexpr int kMaxRecordingEntries = 100;
inline constexpr std::size_t kRecordingEntrySize = 52;
inline constexpr std::size_t kShortBitmapSize = 628;
// A short bitmap is all zero when the restriction number is above this.
inline constexpr int32_t kShortBitmapNumberLimit = 4999;
// Bytes of the package before the gzip stream; the length handed out counts
// four bytes more (zero) after the stream.
inline constexpr std::size_t kRecordingPackageHeader = 36;
inline constexpr std::size_t kRecordingPackageTail = 4;
inline constexpr uint32_t kRecordingSameTime = 11;
inline constexpr uint32_t kRecordingNoPackage = 4;

// The uncompressed list for DVR `dvr` (kRecordingListSize bytes).
// REQUIRES: the caller holds the store mutex over `block` and `lists`.
std::vector<uint8_t> BuildRecordingList(const StoreBlock& block, const StoreLists& lists, int32_t dvr,
                                        bool full_bitmaps);

// PassUncoverAVIPassword_S: builds the package, hands out a pointer to it
// and its length. `last_build` is the caller's last build time as four
// 32-bit words. Returns 0 (new build time), kRecordingSameTime (same time),
// kRecordingNoPackage (nothing could be made; outputs untouched),
// PW_ERROR_PARAM (missing output pointer) or the frame's failure.
uint32_t MakeRecordingPackage(const void** package, int* length, const uint32_t (&last_build)[4], int32_t dvr,
                              bool full_bitmaps);

// Frees the package of this process (the library unloads).
void ReleaseRecordingPackage();

}  // namespace kex::keyledger
