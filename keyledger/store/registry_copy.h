// The registry copy of the account store: loading the newest stored version
// (8.3, 8.0 or 7.1) into the block and the process-local lists, upgrading it
// to the current data revision, and saving version 8.3.
//
// Values live under HKLM "Software\Microsoft\RemoteData" (local mode) or
// "Software\Microsoft\RADData" (directory mode), REG_BINARY chunks of at most
// 16,000 bytes named by version, key set and chunk number. A save writes all
// chunks in one registry transaction.
//
// REQUIRES for every function unless it says otherwise: the caller holds the
// store mutex and the registry mutex (CMyButler takes them, in that order).
// The cipher is used only under the registry mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/keyset/key_set_cipher.h"
#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace kex::keyledger {

inline constexpr char kLocalDataKey[] = "Software\\Microsoft\\RemoteData";
inline constexpr char kDirectoryDataKey[] = "Software\\Microsoft\\RADData";

struct RegistryCopyContext {
  platform::Registry* registry = nullptr;  // HKLM
  KeySetCipher* cipher = nullptr;
  int key_set = 0;                  // in/out: the key set in use
  StoreBlock* block = nullptr;
  bool block_created = false;       // this process made the block and fills it
  StoreLists* lists = nullptr;
  bool directory_mode = false;
  const platform::Clock* clock = nullptr;
  TraceFn trace;                    // may be empty
};

struct LoadOutcome {
  int revision = 0;        // the revision after upgrading (26)
  bool upgraded = false;   // an upgrade step applied
  std::string version;     // "8.3", "8.0" or "7.1": what was read
  // A save was made at once (after an upgrade step or a conversion from 7.1)
  // and succeeded. When `upgraded` is set and this is not, the caller keeps
  // the store dirty.
  bool saved = false;
  // Directory mode, the process that made the block: a full directory pass
  // is due. The load never runs one itself (a pass reads the directory
  // server and must not hold the store's locks meanwhile); the owner of the
  // butler runs it afterwards (CMyButler::directory_pass_due).
  bool directory_sync_pending = false;
};

// Reads the newest stored copy into the lists and, when ctx.block_created,
// into the block:
//  - the newest 8.x copy (a key without values counts as 8.3), else a 7.1
//    copy, which is converted and saved as 8.3 at once;
//  - 6.1 and 5.2 copies cannot be converted: the load fails with
//    Unsupported ("MyRegRead_61 false" / "MyRegRead_52 false") and leaves
//    those values alone;
//  - the data is upgraded to revision 26 and saved at once when a step
//    applied.
// The DVR list, the DVR groups, the e-mail entries (empty texts skipped,
// levels taken from the accounts) and the profiles are rebuilt in every
// process; only the process that created the block copies the image and runs
// ReconcileProfiles (and, in directory mode, clears option bit 0 when at most
// one Supervisor exists and marks a directory pass as due). A missing data
// key counts as an empty one. ctx.key_set becomes the key set the copy was read with.
// NotFound when no copy exists (a new machine); Corruption, IoError or
// Unsupported when a copy cannot be read; the block and lists are then left
// as they were.
Result<LoadOutcome> LoadRegistryCopy(RegistryCopyContext& ctx);

// Writes version 8.3 with data revision `revision`, starting with key set
// ctx.key_set and moving on to the next one (up to 6) when the cipher fails;
// all chunks go in one registry transaction, so a failed or interrupted save
// leaves the previous copy whole. ctx.key_set becomes the key set written.
Status SaveRegistryCopy(RegistryCopyContext& ctx, int revision);

// The same save in two steps, so that the block can be given back before
// the slow part (sealing a full store takes most of a second):
//  - PrepareRegistryCopy builds the payload from ctx.block and ctx.lists
//    (REQUIRES the store mutex and the registry mutex, as above);
//  - WritePreparedCopy seals and writes it as SaveRegistryCopy does. It
//    touches neither the block nor the lists (ctx.block and ctx.lists may be
//    null): REQUIRES only the registry mutex, held since the payload was
//    built, so that no other save comes in between.
struct PreparedCopy {
  std::vector<uint8_t> payload;  // with room in front for the stored copy's fields
};
Result<PreparedCopy> PrepareRegistryCopy(const RegistryCopyContext& ctx, int revision);
Status WritePreparedCopy(RegistryCopyContext& ctx, const PreparedCopy& copy);

// The registry probe: bit 0 the hive can be read, bit 1 a key can be created
// there (0-3). Leaves no key behind. Needs no mutex.
int ProbeRegistry(platform::Registry& hklm);

}  // namespace kex::keyledger
