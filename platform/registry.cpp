#include "platform/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "platform/text.h"

namespace kex::platform {
namespace {

constexpr int kBusyTimeoutMs = 30000;
constexpr int64_t kRootKeyId = 0;

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(0, NULL, '', '');
)sql";

// Key path components, Wow6432Node dropped.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && !text::EqualsIgnoreCase(part, "Wow6432Node")) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool ValidType(int64_t t) {
  return t == static_cast<int64_t>(ValueType::kString) || t == static_cast<int64_t>(ValueType::kBinary) ||
         t == static_cast<int64_t>(ValueType::kDword);
}

}  // namespace

// A cached statement in use; reset when the user is done with it, so that no
// read stays open (an open read pins an old snapshot of the hive).
class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() {
    if (s_ == nullptr) return;
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);  // drops pointers to the caller's data
  }
  operator sqlite3_stmt*() const { return s_; }  // NOLINT: a handle

 private:
  sqlite3_stmt* s_;
};

// One SQLite connection with its prepared statements.
class Registry::Impl {
 public:
  Impl(sqlite3* db, std::string file) : db_(db), file_(std::move(file)) {}
  ~Impl() {
    for (auto& [sql, stmt] : stmts_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  Status Error(std::string_view what, int rc) const {
    std::string msg = "registry " + file_ + ": " + std::string(what) + ": " + sqlite3_errmsg(db_);
    switch (rc & 0xFF) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED: return Status::Busy(std::move(msg));
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB: return Status::Corruption(std::move(msg));
      default: return Status::IoError(std::move(msg));
    }
  }

  Status Exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? Status::Ok() : Error(sql, rc);
  }

  // A statement ready for binding (null when it cannot be prepared); the
  // cache owns it. REQUIRES: the same SQL is not in use twice at once.
  sqlite3_stmt* PrepareRaw(const char* sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) {
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
    stmts_.emplace(sql, stmt);
    return stmt;
  }

  // The id of the key at `parts`, or nullopt when missing.
  Result<std::optional<int64_t>> Resolve(const std::vector<std::string_view>& parts) {
    int64_t id = kRootKeyId;
    for (const std::string_view part : parts) {
      Stmt st(PrepareRaw("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2"));
      if (st == nullptr) return Error("prepare", sqlite3_errcode(db_));
      const std::string fold = text::ToLower(part);
      sqlite3_bind_int64(st, 1, id);
      sqlite3_bind_text(st, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) return std::optional<int64_t>();
      if (rc != SQLITE_ROW) return Error("find key", rc);
      id = sqlite3_column_int64(st, 0);
    }
    return std::optional<int64_t>(id);
  }

  Result<int64_t> ResolveExisting(std::string_view key) {
    Result<std::optional<int64_t>> id = Resolve(SplitPath(key));
    if (!id.ok()) return id.status();
    if (!id->has_value()) return Status::NotFound("registry key \"" + std::string(key) + "\" does not exist");
    return **id;
  }

  // The names that `sql` (binding ?1 to the id of `key`) lists, in order.
  Result<std::vector<std::string>> ListNames(std::string_view key, const char* sql, const char* what) {
    Result<int64_t> id = ResolveExisting(key);
    if (!id.ok()) return id.status();
    Stmt st(PrepareRaw(sql));
    if (st == nullptr) return Error("prepare", sqlite3_errcode(db_));
    sqlite3_bind_int64(st, 1, *id);
    std::vector<std::string> names;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    }
    if (rc != SQLITE_DONE) return Error(what, rc);
    return names;
  }

  sqlite3* db() const { return db_; }

  // Runs a change atomically: joins the open transaction, or makes its own.
  class WriteScope {
   public:
    WriteScope(Impl& impl, bool in_transaction) : impl_(impl), own_(!in_transaction) {
      if (own_) status_ = impl_.Exec("BEGIN IMMEDIATE");
    }
    ~WriteScope() {
      if (own_ && status_.ok() && !done_) (void)impl_.Exec("ROLLBACK");
    }
    const Status& status() const { return status_; }
    Status Finish() {
      done_ = true;
      if (!own_) return Status::Ok();
      Status s = impl_.Exec("COMMIT");
      if (!s.ok()) (void)impl_.Exec("ROLLBACK");
      return s;
    }

   private:
    Impl& impl_;
    bool own_;
    bool done_ = false;
    Status status_;
  };

 private:
  sqlite3* db_;
  std::string file_;
  std::map<std::string, sqlite3_stmt*, std::less<>> stmts_;
};

Registry::Registry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Registry::~Registry() = default;

Result<std::unique_ptr<Registry>> Registry::Open(const DataRoot& root, Hive hive) {
  Result<std::filesystem::path> dir = root.EnsureDir("registry");
  if (!dir.ok()) return dir.status();
  const std::string file = hive == Hive::kLocalMachine
                               ? "HKLM.db"
                               : "HKCU-" + std::to_string(::geteuid()) + ".db";
  return OpenFile(*dir / file, &root);
}

Result<std::unique_ptr<Registry>> Registry::OpenFile(const std::filesystem::path& file,
                                                     const DataRoot* root) {
  // Create the file ourselves so it gets our mode (SQLite's WAL and shared
  // memory files take the mode of the database file). Only when it is not
  // there: closing any descriptor of an open database would drop the locks
  // this process's other connections hold on it (POSIX record locks belong
  // to the process), and another process could then check the WAL away
  // under them.
  std::error_code exists_error;
  if (!std::filesystem::exists(file, exists_error)) {
    if (root != nullptr) {
      Result<int> fd = root->OpenFile(file, O_RDWR);
      if (!fd.ok()) return fd.status();
      ::close(*fd);
    } else {
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) return Status::FromErrno("open registry hive " + file.string(), errno);
      ::close(fd);
    }
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  auto impl = std::make_unique<Impl>(db, file.string());
  if (rc != SQLITE_OK) return impl->Error("open", rc);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // Large pages: the account store's chunks of 16,000 bytes then fit one
  // page each instead of a chain of overflow pages. Only a new file takes it.
  KEX_RETURN_IF_ERROR(impl->Exec("PRAGMA page_size=65536"));
  KEX_RETURN_IF_ERROR(impl->Exec("PRAGMA journal_mode=WAL"));
  KEX_RETURN_IF_ERROR(impl->Exec("PRAGMA synchronous=FULL"));
  KEX_RETURN_IF_ERROR(impl->Exec("PRAGMA foreign_keys=ON"));
  {
    Impl::WriteScope scope(*impl, false);
    KEX_RETURN_IF_ERROR(scope.status());
    KEX_RETURN_IF_ERROR(impl->Exec(kSchema));
    KEX_RETURN_IF_ERROR(scope.Finish());
  }
  return std::unique_ptr<Registry>(new Registry(std::move(impl)));
}

Result<bool> Registry::CreateKey(std::string_view key) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  Impl::WriteScope scope(*impl_, in_transaction_);
  KEX_RETURN_IF_ERROR(scope.status());
  int64_t id = kRootKeyId;
  bool created = false;
  for (const std::string_view part : SplitPath(key)) {
    const std::string fold = text::ToLower(part);
    Stmt ins(impl_->PrepareRaw(
        "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3) ON CONFLICT DO NOTHING"));
    if (ins == nullptr) return impl_->Error("prepare", sqlite3_errcode(impl_->db()));
    sqlite3_bind_int64(ins, 1, id);
    sqlite3_bind_text(ins, 2, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(ins);
    if (rc != SQLITE_DONE) return impl_->Error("create key", rc);
    created = sqlite3_changes(impl_->db()) > 0;
    Stmt sel(impl_->PrepareRaw("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2"));
    if (sel == nullptr) return impl_->Error("prepare", sqlite3_errcode(impl_->db()));
    sqlite3_bind_int64(sel, 1, id);
    sqlite3_bind_text(sel, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(sel);
    if (rc != SQLITE_ROW) return impl_->Error("create key", rc);
    id = sqlite3_column_int64(sel, 0);
  }
  KEX_RETURN_IF_ERROR(scope.Finish());
  return created;
}

Result<bool> Registry::KeyExists(std::string_view key) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  Result<std::optional<int64_t>> id = impl_->Resolve(SplitPath(key));
  if (!id.ok()) return id.status();
  return id->has_value();
}

Status Registry::DeleteKey(std::string_view key) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (SplitPath(key).empty()) return Status::InvalidArgument("the root key of a hive cannot be deleted");
  Impl::WriteScope scope(*impl_, in_transaction_);
  KEX_RETURN_IF_ERROR(scope.status());
  Result<int64_t> id = impl_->ResolveExisting(key);
  if (!id.ok()) return id.status();
  Stmt st(impl_->PrepareRaw("DELETE FROM keys WHERE id = ?1"));
  if (st == nullptr) return impl_->Error("prepare", sqlite3_errcode(impl_->db()));
  sqlite3_bind_int64(st, 1, *id);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) return impl_->Error("delete key", rc);
  return scope.Finish();
}

Result<std::vector<std::string>> Registry::SubkeyNames(std::string_view key) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return impl_->ListNames(key, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id", "list subkeys");
}

Status Registry::SetValue(std::string_view key, std::string_view name, ValueType type,
                          std::string_view data) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!ValidType(static_cast<int64_t>(type))) return Status::InvalidArgument("unknown registry value type");
  if (type == ValueType::kDword && data.size() != 4) return Status::InvalidArgument("a DWORD value has 4 bytes");
  Result<int64_t> id = impl_->ResolveExisting(key);
  if (!id.ok()) return id.status();
  Stmt st(impl_->PrepareRaw(
      "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"));
  if (st == nullptr) return impl_->Error("prepare", sqlite3_errcode(impl_->db()));
  const std::string fold = text::ToLower(name);
  sqlite3_bind_int64(st, 1, *id);
  sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 4, static_cast<int64_t>(type));
  // `data` outlives the statement's step: no copy needed.
  sqlite3_bind_blob(st, 5, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(st);
  return rc == SQLITE_DONE ? Status::Ok() : impl_->Error("set value", rc);
}

Status Registry::SetDword(std::string_view key, std::string_view name, uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return SetValue(key, name, ValueType::kDword, std::string_view(bytes, 4));
}

Status Registry::SetString(std::string_view key, std::string_view name, std::string_view value) {
  std::string data(value);
  data.push_back('\0');
  return SetValue(key, name, ValueType::kString, data);
}

Status Registry::SetBinary(std::string_view key, std::string_view name, std::string_view bytes) {
  return SetValue(key, name, ValueType::kBinary, bytes);
}

Result<RegistryValue> Registry::QueryValue(std::string_view key, std::string_view name) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  Result<int64_t> id = impl_->ResolveExisting(key);
  if (!id.ok()) return id.status();
  Stmt st(impl_->PrepareRaw("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2"));
  if (st == nullptr) return impl_->Error("prepare", sqlite3_errcode(impl_->db()));
  const std::string fold = text::ToLower(name);
  sqlite3_bind_int64(st, 1, *id);
  sqlite3_bind_text(st, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) {
    return Status::NotFound("registry value \"" + std::string(name) + "\" of \"" + std::string(key) +
                            "\" does not exist");
  }
  if (rc != SQLITE_ROW) return impl_->Error("query value", rc);
  const int64_t type = sqlite3_column_int64(st, 0);
  if (!ValidType(type)) return Status::Corruption("registry value \"" + std::string(name) + "\" has an unknown type");
  const void* blob = sqlite3_column_blob(st, 1);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(st, 1));
  return RegistryValue{static_cast<ValueType>(type),
                       std::string(static_cast<const char*>(blob), blob ? size : 0)};
}

Result<std::pair<ValueType, std::size_t>> Registry::QueryValueInfo(std::string_view key,
                                                                   std::string_view name) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  Result<int64_t> id = impl_->ResolveExisting(key);
  if (!id.ok()) return id.status();
  Stmt st(impl_->PrepareRaw("SELECT type, length(data) FROM vals WHERE key = ?1 AND fold = ?2"));
  if (st == nullptr) return impl_->Error("prepare", sqlite3_errcode(impl_->db()));
  const std::string fold = text::ToLower(name);
  sqlite3_bind_int64(st, 1, *id);
  sqlite3_bind_text(st, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return Status::NotFound("registry value \"" + std::string(name) + "\" does not exist");
  if (rc != SQLITE_ROW) return impl_->Error("query value", rc);
  const int64_t type = sqlite3_column_int64(st, 0);
  if (!ValidType(type)) return Status::Corruption("registry value \"" + std::string(name) + "\" has an unknown type");
  return std::make_pair(static_cast<ValueType>(type), static_cast<std::size_t>(sqlite3_column_int64(st, 1)));
}

Result<uint32_t> Registry::QueryDword(std::string_view key, std::string_view name) {
  Result<RegistryValue> v = QueryValue(key, name);
  if (!v.ok()) return v.status();
  if (v->type != ValueType::kDword || v->data.size() != 4) {
    return Status::WrongType("registry value \"" + std::string(name) + "\" is not a DWORD");
  }
  uint32_t out = 0;
  for (int i = 3; i >= 0; --i) out = (out << 8) | static_cast<unsigned char>(v->data[static_cast<std::size_t>(i)]);
  return out;
}

Result<std::string> Registry::QueryString(std::string_view key, std::string_view name) {
  Result<RegistryValue> v = QueryValue(key, name);
  if (!v.ok()) return v.status();
  if (v->type != ValueType::kString) {
    return Status::WrongType("registry value \"" + std::string(name) + "\" is not a string");
  }
  std::string s = std::move(v->data);
  const std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

Result<std::string> Registry::QueryBinary(std::string_view key, std::string_view name) {
  Result<RegistryValue> v = QueryValue(key, name);
  if (!v.ok()) return v.status();
  if (v->type != ValueType::kBinary) {
    return Status::WrongType("registry value \"" + std::string(name) + "\" is not binary");
  }
  return std::move(v->data);
}

Status Registry::DeleteValue(std::string_view key, std::string_view name) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  Result<int64_t> id = impl_->ResolveExisting(key);
  if (!id.ok()) return id.status();
  Stmt st(impl_->PrepareRaw("DELETE FROM vals WHERE key = ?1 AND fold = ?2"));
  if (st == nullptr) return impl_->Error("prepare", sqlite3_errcode(impl_->db()));
  const std::string fold = text::ToLower(name);
  sqlite3_bind_int64(st, 1, *id);
  sqlite3_bind_text(st, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) return impl_->Error("delete value", rc);
  if (sqlite3_changes(impl_->db()) == 0) {
    return Status::NotFound("registry value \"" + std::string(name) + "\" does not exist");
  }
  return Status::Ok();
}

Result<std::vector<std::string>> Registry::ValueNames(std::string_view key) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return impl_->ListNames(key, "SELECT name FROM vals WHERE key = ?1 ORDER BY rowid", "list values");
}

Result<Registry::Transaction> Registry::Begin() {
  std::unique_lock<std::recursive_mutex> lock(mu_);
  if (in_transaction_) return Status::InvalidArgument("a registry transaction is open already");
  KEX_RETURN_IF_ERROR(impl_->Exec("BEGIN IMMEDIATE"));
  in_transaction_ = true;
  return Transaction(this, std::move(lock));
}

Registry::Transaction::Transaction(Registry* reg, std::unique_lock<std::recursive_mutex> lock)
    : reg_(reg), lock_(std::move(lock)) {}

Registry::Transaction::Transaction(Transaction&& other) noexcept
    : reg_(std::exchange(other.reg_, nullptr)), lock_(std::move(other.lock_)) {}

Registry::Transaction::~Transaction() {
  if (reg_ != nullptr && reg_->in_transaction_) {
    (void)reg_->impl_->Exec("ROLLBACK");
    reg_->in_transaction_ = false;
  }
}

Status Registry::Transaction::Commit() {
  if (reg_ == nullptr || !reg_->in_transaction_) return Status::InvalidArgument("no registry transaction is open");
  Status s = reg_->impl_->Exec("COMMIT");
  if (!s.ok()) (void)reg_->impl_->Exec("ROLLBACK");
  reg_->in_transaction_ = false;
  return s;
}

}  // namespace kex::platform
