// The directory's data file "ASClientInfo.dat": a 64-byte header, the area
// records, then the client records (records.h), all enciphered with the
// directory cipher (32-byte blocks, ECB, each block on its own).
//
// Saving writes a temporary file beside the data file and renames it over
// the data file, so a failed or interrupted save leaves the previous file
// whole; the bytes written are the same as an in-place write.
//
// Thread-safety: a DirectoryFile serialises its own Load and Save calls (one
// lock guards the cipher); it takes each table's lock only while copying
// records in or out, one table at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "common/cipher/cipher_keys.h"
#include "gatekeep/directory/directory_tables.h"
#include "platform/status.h"

namespace kex::gatekeep {

// Results of LoadDirectory that are not a file length.
enum LoadDirectoryResult : int64_t {
  kLoadNoFile = 0,          // the file cannot be opened or is empty; tables unchanged
  kLoadVersionTooNew = -1,  // version above 1; tables unchanged
  kLoadBadSignature = -2,   // not a directory file; tables unchanged
  kLoadTooShort = -3,       // shorter than the header; tables unchanged
  kLoadReadError = -4,      // the file could not be read; tables unchanged
};

class DirectoryFile {
 public:
  // The data file kDirectoryFileName in `folder`, with the directory cipher
  // of `keys`. A new file gets `file_mode` and, when given, `group`; an
  // existing one keeps its own. Fails only when the cipher cannot be made.
  static Result<DirectoryFile> Create(const std::filesystem::path& folder, const CipherKeys& keys,
                                      mode_t file_mode = 0600, std::optional<gid_t> group = std::nullopt);

  DirectoryFile(DirectoryFile&& other) noexcept;
  DirectoryFile(const DirectoryFile&) = delete;
  DirectoryFile& operator=(const DirectoryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Reads the file into both tables. Returns the file length in bytes, or a
  // LoadDirectoryResult. On success the area table is emptied and refilled
  // with the whole area records present (at most AreaTable::kMaxAreas; a later
  // record with the same name replaces an earlier one); when the file ends
  // inside the area records the client table is left as it was, otherwise it
  // is refilled the same way (at most ClientTable::kMaxClients, each with
  // `online` 0). Nothing is read past the end of the file and no table is
  // touched before the file has been read and checked.
  int64_t LoadDirectory(AreaTable& areas, ClientTable& clients);

  // Writes both tables to the file (version 1). The previous file stays whole
  // when this fails. IoError names what failed.
  Status SaveDirectory(const AreaTable& areas, const ClientTable& clients);

 private:
  DirectoryFile(std::filesystem::path path, BoundCipher cipher, mode_t file_mode, std::optional<gid_t> group);

  std::filesystem::path path_;
  mode_t file_mode_;
  std::optional<gid_t> group_;
  std::mutex mu_;
  BoundCipher cipher_;  // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep
