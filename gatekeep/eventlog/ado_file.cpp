#include "gatekeep/eventlog/ado_file.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <system_error>

namespace kex::gatekeep {

namespace {

constexpr char kHeader[16] = "SQLite format 3";  // with its NUL: 16 bytes

Status CheckHeader(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[sizeof kHeader] = {};
  if (!in.read(head, sizeof head) || std::memcmp(head, kHeader, sizeof head) != 0) {
    return Status::Corruption("not a database file: " + path.string());
  }
  return Status::Ok();
}

}  // namespace

CADOFile::~CADOFile() { Close(); }

Status CADOFile::Error(std::string_view what, int rc) const {
  std::string msg(what);
  msg += " (";
  msg += path_.string();
  msg += "): ";
  msg += db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return Status::Corruption(std::move(msg));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Status::Busy(std::move(msg));
    case SQLITE_CANTOPEN:
      return Status::IoError(std::move(msg));
    case SQLITE_ERROR:
    case SQLITE_RANGE:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
      return Status::InvalidArgument(std::move(msg));
    default:
      return Status::IoError(std::move(msg));
  }
}

Status CADOFile::Open(const std::filesystem::path& path, const OpenOptions& options) {
  if (db_ != nullptr) return Status::InvalidArgument("database already open: " + path_.string());
  path_ = path;
  std::error_code ec;
  if (!options.create && !std::filesystem::exists(path, ec)) {
    return Status::NotFound("no database file: " + path.string());
  }
  if (!options.create) {
    // The engine would treat a short or empty file as a new database and
    // write over it; a damaged file must be reported instead.
    KEX_RETURN_IF_ERROR(CheckHeader(path));
  }
  int flags = options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (options.create && !options.read_only) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    Status st = Error("cannot open database", rc);
    Close();
    return st;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, options.busy_timeout_ms);
  // The first statement reads the header: a file that is no database fails here.
  std::string pragmas = "PRAGMA schema_version;";
  if (options.wal && !options.read_only) {
    // NORMAL in WAL mode: each commit reaches the operating system before
    // Step returns, so a crash of the server loses no committed row.
    pragmas += "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
  }
  Status st = Execute(pragmas);
  if (!st.ok()) {
    Close();
    return st;
  }
  return Status::Ok();
}

void CADOFile::Close() {
  CloseCursor();
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Status CADOFile::Execute(std::string_view sql) {
  if (db_ == nullptr) return Status::InvalidArgument("no database open");
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) return Error("statement failed", rc);
  return Status::Ok();
}

Status CADOFile::Prepare(std::string_view sql) {
  if (db_ == nullptr) return Status::InvalidArgument("no database open");
  CloseCursor();
  if (sql.size() > static_cast<size_t>(INT32_MAX)) return Status::InvalidArgument("statement too long");
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    Status st = Error("cannot prepare statement", rc);
    CloseCursor();
    return st;
  }
  if (stmt_ == nullptr) return Status::InvalidArgument("empty statement");
  return Status::Ok();
}

Status CADOFile::CheckBind(int index) const {
  if (stmt_ == nullptr) return Status::InvalidArgument("no statement prepared");
  if (index < 1 || index > sqlite3_bind_parameter_count(stmt_)) {
    return Status::InvalidArgument("no parameter " + std::to_string(index));
  }
  return Status::Ok();
}

Status CADOFile::BindInt(int index, int64_t value) {
  KEX_RETURN_IF_ERROR(CheckBind(index));
  int rc = sqlite3_bind_int64(stmt_, index, value);
  return rc == SQLITE_OK ? Status::Ok() : Error("bind failed", rc);
}

Status CADOFile::BindDouble(int index, double value) {
  KEX_RETURN_IF_ERROR(CheckBind(index));
  int rc = sqlite3_bind_double(stmt_, index, value);
  return rc == SQLITE_OK ? Status::Ok() : Error("bind failed", rc);
}

Status CADOFile::BindText(int index, std::string_view value) {
  KEX_RETURN_IF_ERROR(CheckBind(index));
  if (value.size() > static_cast<size_t>(INT32_MAX)) return Status::InvalidArgument("text too long");
  int rc = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                             SQLITE_TRANSIENT);
  return rc == SQLITE_OK ? Status::Ok() : Error("bind failed", rc);
}

Status CADOFile::BindNull(int index) {
  KEX_RETURN_IF_ERROR(CheckBind(index));
  int rc = sqlite3_bind_null(stmt_, index);
  return rc == SQLITE_OK ? Status::Ok() : Error("bind failed", rc);
}

Result<bool> CADOFile::Step() {
  if (stmt_ == nullptr) return Status::InvalidArgument("no statement prepared");
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    has_row_ = true;
    return true;
  }
  has_row_ = false;
  if (rc == SQLITE_DONE) return false;
  Status st = Error("step failed", rc);
  sqlite3_reset(stmt_);  // leaves the statement usable for the next attempt
  return st;
}

Status CADOFile::Reset(bool clear_bindings) {
  if (stmt_ == nullptr) return Status::InvalidArgument("no statement prepared");
  has_row_ = false;
  sqlite3_reset(stmt_);  // the error of the last step was already reported
  if (clear_bindings) sqlite3_clear_bindings(stmt_);
  return Status::Ok();
}

void CADOFile::CloseCursor() {
  if (stmt_ != nullptr) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  has_row_ = false;
}

int CADOFile::ColumnCount() const {
  return stmt_ != nullptr ? sqlite3_column_count(stmt_) : 0;
}

Status CADOFile::CheckColumn(int index) const {
  if (stmt_ == nullptr || !has_row_) return Status::InvalidArgument("no current row");
  if (index < 0 || index >= sqlite3_column_count(stmt_)) {
    return Status::InvalidArgument("no column " + std::to_string(index));
  }
  return Status::Ok();
}

Result<std::string> CADOFile::ColumnName(int index) const {
  if (stmt_ == nullptr || index < 0 || index >= sqlite3_column_count(stmt_)) {
    return Status::InvalidArgument("no column " + std::to_string(index));
  }
  const char* name = sqlite3_column_name(stmt_, index);
  return std::string(name != nullptr ? name : "");
}

Result<int64_t> CADOFile::ColumnInt(int index) const {
  KEX_RETURN_IF_ERROR(CheckColumn(index));
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<double> CADOFile::ColumnDouble(int index) const {
  KEX_RETURN_IF_ERROR(CheckColumn(index));
  return sqlite3_column_double(stmt_, index);
}

Result<std::string> CADOFile::ColumnText(int index) const {
  KEX_RETURN_IF_ERROR(CheckColumn(index));
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  int n = sqlite3_column_bytes(stmt_, index);
  if (text == nullptr || n <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
}

bool CADOFile::ColumnIsNull(int index) const {
  return CheckColumn(index).ok() && sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

CADOFile::ColumnKind CADOFile::ColumnKindOf(int index) const {
  if (!CheckColumn(index).ok()) return ColumnKind::kNull;
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return ColumnKind::kInteger;
    case SQLITE_FLOAT: return ColumnKind::kFloat;
    case SQLITE_TEXT: return ColumnKind::kText;
    case SQLITE_BLOB: return ColumnKind::kBlob;
    default: return ColumnKind::kNull;
  }
}

int64_t CADOFile::LastInsertRowId() const {
  return db_ != nullptr ? static_cast<int64_t>(sqlite3_last_insert_rowid(db_)) : 0;
}

}  // namespace kex::gatekeep
