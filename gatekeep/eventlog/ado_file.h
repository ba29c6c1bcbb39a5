// CADOFile: one database connection plus one result cursor on an event
// database file. The server's event log writes through it and the log browser
// reads through it, so it stays general: open a file, run statements, prepare
// one query with bound parameters and step through its rows.
//
// Thread-safety: none. The owner serialises every call (the event log holds
// its lock around each use).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kex::gatekeep {

class CADOFile {
 public:
  struct OpenOptions {
    bool create = false;      // make the file when missing (else NotFound)
    bool read_only = false;   // the log browser reads only
    bool wal = true;          // write-ahead log (ignored when read_only)
    int busy_timeout_ms = 5000;  // wait this long for another writer
  };

  CADOFile() = default;
  virtual ~CADOFile();  // closes the cursor and the connection
  CADOFile(const CADOFile&) = delete;
  CADOFile& operator=(const CADOFile&) = delete;

  // Opens `path`. A file that is not a database (also an empty or truncated
  // one, unless `create`) gives Corruption; a missing
  // file without `create` gives NotFound. REQUIRES: !is_open().
  Status Open(const std::filesystem::path& path, const OpenOptions& options);
  Status Open(const std::filesystem::path& path) { return Open(path, OpenOptions{}); }
  // Closes the cursor and the connection; nothing when already closed.
  void Close();
  bool is_open() const { return db_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }

  // Runs one or more statements that return no rows of interest.
  Status Execute(std::string_view sql);

  // Prepares `sql` as the cursor, replacing any previous cursor. Parameters
  // are numbered from 1. Outside text must go through Bind, never into `sql`.
  Status Prepare(std::string_view sql);
  bool has_cursor() const { return stmt_ != nullptr; }
  Status BindInt(int index, int64_t value);
  Status BindDouble(int index, double value);
  Status BindText(int index, std::string_view value);  // copied by the engine
  Status BindNull(int index);

  // Moves to the next row: true when a row is there, false at the end. A
  // statement that writes runs (and, outside a transaction, commits) here.
  Result<bool> Step();
  // Rewinds the cursor so the next Step runs it again; bindings stay unless
  // `clear_bindings`.
  Status Reset(bool clear_bindings = false);
  void CloseCursor();

  // Columns of the current row. REQUIRES: the last Step returned true.
  // InvalidArgument for an index out of range or when there is no row.
  int ColumnCount() const;
  Result<std::string> ColumnName(int index) const;
  Result<int64_t> ColumnInt(int index) const;
  Result<double> ColumnDouble(int index) const;
  Result<std::string> ColumnText(int index) const;  // NULL reads as ""
  bool ColumnIsNull(int index) const;
  // The storage class of a column's value in the current row (kNull also
  // for a bad index).
  enum class ColumnKind { kNull, kInteger, kFloat, kText, kBlob };
  ColumnKind ColumnKindOf(int index) const;

  // The rowid of the last row inserted through this connection.
  int64_t LastInsertRowId() const;

 private:
  Status Error(std::string_view what, int rc) const;
  Status CheckColumn(int index) const;
  Status CheckBind(int index) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool has_row_ = false;
  std::filesystem::path path_;
};

}  // namespace kex::gatekeep
