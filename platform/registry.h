// The registry: hierarchical keys holding typed values, kept in one SQLite
// database per hive under <root>/registry ("HKLM.db" for the machine,
// "HKCU-<uid>.db" for each user).
//
// Key paths: components separated by '\' or '/', empty components ignored,
// compared without regard to case; a "Wow6432Node" component is ignored
// (this build is native 64-bit, so the redirected view names the same keys).
// The empty path is the hive's root key. Value names compare without regard
// to case too; "" is a key's default value.
//
// Many processes may use a hive at once (WAL, busy time-out of 30 s). A
// Transaction makes several changes atomic for every other reader, and a
// crash before Commit() leaves none of them behind.
//
// Thread-safety: every method may be called from any thread. While a
// Transaction is open, it holds the Registry object for its thread: calls of
// other threads wait until it ends; calls of the owning thread join it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_root.h"
#include "platform/status.h"

struct sqlite3;

namespace kex::platform {

enum class Hive { kLocalMachine, kCurrentUser };

enum class ValueType : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct RegistryValue {
  ValueType type;
  std::string data;  // raw bytes; a kString holds its terminating NUL
};

class Registry {
 public:
  class Transaction;

  static Result<std::unique_ptr<Registry>> Open(const DataRoot& root, Hive hive);
  // Opens (creating) the hive database at `file`; a new file gets the mode
  // and group of `root` (a private root when none is given).
  static Result<std::unique_ptr<Registry>> OpenFile(const std::filesystem::path& file,
                                                    const DataRoot* root = nullptr);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Keys. CreateKey makes missing parents too and yields true when the key
  // itself was created. DeleteKey removes the key, its subkeys and values.
  Result<bool> CreateKey(std::string_view key);
  Result<bool> KeyExists(std::string_view key);
  Status DeleteKey(std::string_view key);
  Result<std::vector<std::string>> SubkeyNames(std::string_view key);

  // Values. NotFound when the key (or, for queries, the value) is missing.
  Status SetValue(std::string_view key, std::string_view name, ValueType type,
                  std::string_view data);
  Status SetDword(std::string_view key, std::string_view name, uint32_t value);
  Status SetString(std::string_view key, std::string_view name, std::string_view value);
  Status SetBinary(std::string_view key, std::string_view name, std::string_view bytes);

  Result<RegistryValue> QueryValue(std::string_view key, std::string_view name);
  // Type and size in bytes, without reading the data.
  Result<std::pair<ValueType, std::size_t>> QueryValueInfo(std::string_view key,
                                                           std::string_view name);
  // Typed reads: WrongType when the stored type differs or a DWORD is not
  // 4 bytes. A string loses its terminating NUL(s).
  Result<uint32_t> QueryDword(std::string_view key, std::string_view name);
  Result<std::string> QueryString(std::string_view key, std::string_view name);
  Result<std::string> QueryBinary(std::string_view key, std::string_view name);

  Status DeleteValue(std::string_view key, std::string_view name);
  // Value names in the order the values were first created.
  Result<std::vector<std::string>> ValueNames(std::string_view key);

  // Starts a transaction (see the class comment). Busy when another process
  // keeps the hive locked past the time-out; InvalidArgument when this thread
  // has one open already.
  Result<Transaction> Begin();

  class Transaction {
   public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();  // rolls back unless committed
    Status Commit();

   private:
    friend class Registry;
    Transaction(Registry* reg, std::unique_lock<std::recursive_mutex> lock);
    Registry* reg_;
    std::unique_lock<std::recursive_mutex> lock_;
  };

 private:
  class Impl;
  explicit Registry(std::unique_ptr<Impl> impl);

  std::recursive_mutex mu_;
  std::unique_ptr<Impl> impl_;  // GUARDED_BY(mu_)
  bool in_transaction_ = false;  // GUARDED_BY(mu_)
};

}  // namespace kex::platform
