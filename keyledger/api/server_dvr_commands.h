// DVRClientFt: the server keeps the library's DVR list in step with its
// client directory (add, remove, rename, announce and synchronise, drop host
// information) and moves whole-store backups through a caller's buffer.
//
// Runs the frame itself; thread-safe like the exports.
#pragma once

#include <keyledger/keyledger.h>

#include <cstdint>

namespace kex::keyledger {

// Results of DVRClientFt besides the PW_ERROR_* codes.
inline constexpr uint16_t kDvrCommandNameInUse = 1;
inline constexpr uint16_t kDvrCommandUnknownName = 2;
inline constexpr uint16_t kDvrCommandRefused = 3;
inline constexpr uint16_t kDvrCommandNoAccount = 7;

inline constexpr char kBackupExportText[] = "BackExport";
inline constexpr char kBackupImportText[] = "BackupImport";

// PW_ERROR_PARAM for a missing command record, or a missing name (or new
// name) where the command needs one, or a name the list cannot hold;
// PW_ERROR_SAVE when a change was made but could not be saved.
uint16_t RunDvrCommand(const KL_DVR_COMMAND* command);

}  // namespace kex::keyledger
