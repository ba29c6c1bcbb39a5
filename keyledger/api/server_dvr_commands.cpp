#include "keyledger/api/server_dvr_commands.h"

#include <cstring>
#include <string_view>

#include "keyledger/api/backup.h"
#include "keyledger/api/frame.h"

namespace kex::keyledger {
namespace {

constexpr int kKindDvr = 1;

// The backup command: the name says the direction, `argument` is the buffer
// descriptor.
uint16_t RunBackup(Library& lib, const char* name, const void* argument) {
  if (name == nullptr || argument == nullptr) return kDvrCommandRefused;
  KL_BUFFER_DESCRIPTOR d;
  std::memcpy(&d, argument, sizeof d);
  if (d.zero != 0 || d.sixteen != 16 || d.size == nullptr) return kDvrCommandRefused;
  const std::string_view text(name);
  if (text == kBackupExportText) {
    if ((HaveAccount() & 0xFFFF) != PW_ERROR_OK) return kDvrCommandNoAccount;
    return static_cast<uint16_t>(BackupExportToBuffer(lib, static_cast<uint8_t*>(d.buffer), d.size));
  }
  if (text == kBackupImportText) {
    if (d.buffer == nullptr) return kDvrCommandRefused;
    const int imported = BackupImportFromBuffer(lib, static_cast<const uint8_t*>(d.buffer), *d.size);
    return imported == 0 ? PW_ERROR_OK : kDvrCommandRefused;
  }
  return kDvrCommandRefused;
}

// A change of the DVR list saves itself; anything else the store holds
// unsaved goes with it.
uint16_t SavedOr(CMyButler& store, StoreResult result) {
  if (result != StoreResult::kOk) return ToResultCode(result);
  return store.SaveIfDirty().ok() ? PW_ERROR_OK : PW_ERROR_SAVE;
}

}  // namespace

uint16_t RunDvrCommand(const KL_DVR_COMMAND* command) {
  if (command == nullptr) return PW_ERROR_PARAM;
  const KL_DVR_COMMAND c = *command;
  Frame frame;
  if (!frame.ok()) return frame.result();
  Library& lib = frame.lib();
  CMyButler& store = lib.butler();

  const bool for_dvr = c.kind == kKindDvr;
  switch (c.command) {
    case 1: {
      if (!for_dvr) return PW_ERROR_OK;
      if (c.name == nullptr) return PW_ERROR_PARAM;
      const StoreResult added = store.AddDvr(c.name);
      if (added == StoreResult::kNameInUse) return kDvrCommandNameInUse;
      return SavedOr(store, added);
    }
    case 2: {
      if (!for_dvr) return PW_ERROR_OK;
      if (c.name == nullptr) return PW_ERROR_PARAM;
      const StoreResult removed = store.RemoveDvr(c.name);
      if (removed == StoreResult::kNotFound) return kDvrCommandUnknownName;
      return SavedOr(store, removed);
    }
    case 3: {
      if (!for_dvr) return PW_ERROR_OK;
      if (c.name == nullptr || c.argument == nullptr) return PW_ERROR_PARAM;
      const StoreResult renamed = store.RenameDvr(c.name, static_cast<const char*>(c.argument));
      if (renamed == StoreResult::kNotFound) return kDvrCommandUnknownName;
      return SavedOr(store, renamed);
    }
    case 4:
      if (!for_dvr) return PW_ERROR_OK;
      if (c.name == nullptr) return PW_ERROR_PARAM;
      return ToResultCode(store.AnnounceDvr(c.name));
    case 5:
      return SavedOr(store, store.SynchroniseDvrs());
    case 6:
      return RunBackup(lib, c.name, c.argument);
    case 7:
      if (!for_dvr) return PW_ERROR_OK;
      if (c.name == nullptr) return PW_ERROR_PARAM;
      return ToResultCode(store.DropHostInfo(c.name));
    default:
      return kDvrCommandRefused;
  }
}

}  // namespace kex::keyledger
