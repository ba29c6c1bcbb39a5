// The two tables of the client directory: areas and clients, each a hash map
// from a record's key (its name in lower case) to a copy of the record.
//
// Names are unique without regard to case within a table; an area and a client
// may share a name, and no area may take the text of a root. Records are copied
// whole in and out; nothing outside a table holds a pointer into it.
//
// Thread-safety: each table has its own lock, taken by every method; all
// methods are safe from any thread. No method of one table calls into the
// other, so the two locks are never held together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gatekeep/directory/records.h"

namespace kex::gatekeep {

// The key a name is stored under: its lower-case copy.
std::string DirectoryKey(std::string_view name);

// The name held in a record's name field (never reads past the field).
std::string_view RecordName(const PASS_GRUOP_INFO& rec);
std::string_view RecordName(const PASS_CLIENT_INFO& rec);

// Why a record was or was not stored.
enum class TableResult {
  kOk,
  kEmptyName,     // the record has no name
  kDuplicate,     // another record already has that name (in any case)
  kReservedName,  // an area may not take the text of a root
  kFull,          // the table holds its limit
  kNotFound,      // no record has the name given
};

// Records under their keys, with a limit on their number; no lock. Used to
// fill a table from the data file before the table's lock is taken.
// Thread-compatible.
template <typename Record>
class KeyedRecords {
 public:
  using Map = std::unordered_map<std::string, Record>;

  explicit KeyedRecords(std::size_t limit) : limit_(limit) {}

  // Stores `rec` under its key, replacing a record with the same key, as long
  // as fewer than the limit are held; otherwise does nothing. True when stored.
  bool Offer(const Record& rec) {
    if (map_.size() >= limit_) return false;
    map_[DirectoryKey(RecordName(rec))] = rec;
    return true;
  }
  bool full() const { return map_.size() >= limit_; }
  std::size_t size() const { return map_.size(); }
  Map& map() { return map_; }
  const Map& map() const { return map_; }

 private:
  std::size_t limit_;
  Map map_;
};

class AreaTable {
 public:
  // Areas a data file may bring in, and areas the table takes by Add.
  static constexpr std::size_t kMaxAreas = 24000;

  // The texts of the three roots in their default language.
  static std::vector<std::string> DefaultRootTexts();

  // `root_texts`: names no area may take (compared without regard to case).
  explicit AreaTable(std::vector<std::string> root_texts = DefaultRootTexts());

  std::size_t size() const;
  // A copy of the area named `name` (any case).
  std::optional<PASS_GRUOP_INFO> Find(std::string_view name) const;

  // Stores a new area. kEmptyName, kReservedName, kDuplicate or kFull leave the
  // table unchanged.
  TableResult Add(const PASS_GRUOP_INFO& rec);
  // Replaces the stored area with the same name (any case), name included.
  // kNotFound when there is none.
  TableResult Replace(const PASS_GRUOP_INFO& rec);
  // Gives the area `old_name` the name `new_name` and re-keys it. kNotFound,
  // kEmptyName, kReservedName, or kDuplicate when another area has the new
  // name; a change of case only is allowed. The name is cut to kMaxNameLength
  // bytes at a character boundary.
  TableResult Rename(std::string_view old_name, std::string_view new_name);
  // True when an area was removed.
  bool Remove(std::string_view name);

  // Copies of all areas, in the table's own order.
  std::vector<PASS_GRUOP_INFO> Snapshot() const;
  // Appends the bytes of all areas to `out`, in the table's own order, and
  // returns how many were appended.
  std::size_t AppendRecords(std::string& out) const;
  // Makes `contents` the whole table.
  void ReplaceAll(KeyedRecords<PASS_GRUOP_INFO>&& contents);
  // Calls `edit` once, under the table's lock, with a pointer to every area in
  // the table's own order, so that several passes over the records happen as
  // one change. `edit` may change any field but the name (a changed name is
  // put back afterwards); it must not keep the pointers or call into this table.
  void EditAll(const std::function<void(const std::vector<PASS_GRUOP_INFO*>&)>& edit);

 private:
  bool IsRootText(std::string_view name) const;

  const std::vector<std::string> root_texts_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, PASS_GRUOP_INFO> areas_;  // GUARDED_BY(mu_)
};

class ClientTable {
 public:
  // Clients a data file may bring in, and clients the table takes by Add.
  static constexpr std::size_t kMaxClients = 12000;

  std::size_t size() const;
  // A copy of the client named `name` (any case).
  std::optional<PASS_CLIENT_INFO> Find(std::string_view name) const;
  // The tree item of the client named `name`; 0 when there is none.
  uint32_t TreeItemOf(std::string_view name) const;

  // Stores a new client. kEmptyName, kDuplicate or kFull (12000 clients) leave
  // the table unchanged.
  TableResult Add(const PASS_CLIENT_INFO& rec);
  // Stores `rec` in place of the client `old_name`, re-keyed when the name
  // changed. kNotFound, kEmptyName, or kDuplicate when another client already
  // has the new name; a change of case only is allowed.
  TableResult Replace(std::string_view old_name, const PASS_CLIENT_INFO& rec);
  // Changes the client `name` in place under the table's lock, so that
  // fields other threads write meanwhile (login state) are never overwritten
  // by an older copy. `edit` may change the name too: the record is then
  // re-keyed. kNotFound, or kEmptyName / kDuplicate (another client has the
  // new name) with the record left as it was. `edit` must not call into this
  // table.
  TableResult Modify(std::string_view name, const std::function<void(PASS_CLIENT_INFO&)>& edit);
  // True when a client was removed.
  bool Remove(std::string_view name);

  // Copies of all clients, in the table's own order.
  std::vector<PASS_CLIENT_INFO> Snapshot() const;
  // Appends the bytes of all clients to `out`, in the table's own order, and
  // returns how many were appended.
  std::size_t AppendRecords(std::string& out) const;
  // Makes `contents` the whole table.
  void ReplaceAll(KeyedRecords<PASS_CLIENT_INFO>&& contents);
  // As AreaTable::EditAll, for the clients.
  void EditAll(const std::function<void(const std::vector<PASS_CLIENT_INFO*>&)>& edit);

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, PASS_CLIENT_INFO> clients_;  // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep
