/*
 * Implements the area and client tables. Each table is a hash map from a lower-cased name to a
 * whole copy of a record, and every public method holds the table's mutex while it touches the
 * map. Keys are built, and checks that need no table state are run, before the lock is taken, so
 * the lock covers only map lookups and changes. Add, Rename, Replace, Modify and EditRecords all
 * keep one rule: a stored record's key is DirectoryKey of the name in its own name field.
 * ReplaceAll swaps in a whole map filled beforehand through KeyedRecords.
 */
#include "gatekeep/directory/directory_tables.h"

#include <array>
#include <cstring>
#include <utility>

#include "platform/text.h"

namespace kex::gatekeep {

namespace text = platform::text;

namespace {

// Runs `edit` over pointers to every record of `map` and puts back any name it
// changed, so that each record stays under its own key.
template <typename Record>
void EditRecords(std::unordered_map<std::string, Record>& map,
                 const std::function<void(const std::vector<Record*>&)>& edit) {
  std::vector<Record*> recs;
  // names is sized up front and written at index recs.size() just before each push, so names[i]
  // always holds the name of recs[i].
  std::vector<std::array<char, sizeof(Record::name)>> names(map.size());
  recs.reserve(map.size());
  for (auto& [key, rec] : map) {
    std::memcpy(names[recs.size()].data(), rec.name, sizeof rec.name);
    recs.push_back(&rec);
  }
  // The edit works on the live records, so every change it makes stays except a change to a name
  // field, which is undone below.
  edit(recs);
  // Putting each saved name back keeps every record's name matching the key it is stored under; a
  // changed name would leave the record under a key that Find no longer reaches from that name.
  for (std::size_t i = 0; i < recs.size(); ++i) {
    std::memcpy(recs[i]->name, names[i].data(), sizeof recs[i]->name);
  }
}

}  // namespace

// Every lookup and insert goes through this, so names that lower-case alike share one key; the
// tests expect non-ASCII letters to fold as well.
std::string DirectoryKey(std::string_view name) { return text::ToLower(name); }

std::string_view RecordName(const PASS_GRUOP_INFO& rec) { return text::FieldView(rec.name); }
std::string_view RecordName(const PASS_CLIENT_INFO& rec) { return text::FieldView(rec.name); }

// ---- AreaTable ----

std::vector<std::string> AreaTable::DefaultRootTexts() {
  return {"DVR List", "EMap Server List", "Control Center List"};
}

AreaTable::AreaTable(std::vector<std::string> root_texts) : root_texts_(std::move(root_texts)) {}

// A linear, case-insensitive scan of the root texts. It reads only the const list, so callers run
// it before taking the lock.
bool AreaTable::IsRootText(std::string_view name) const {
  for (const std::string& root : root_texts_) {
    if (text::EqualsIgnoreCase(root, name)) return true;
  }
  return false;
}

std::size_t AreaTable::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return areas_.size();
}

std::optional<PASS_GRUOP_INFO> AreaTable::Find(std::string_view name) const {
  const std::string key = DirectoryKey(name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = areas_.find(key);
  if (it == areas_.end()) return std::nullopt;
  return it->second;
}

// Checks run in a fixed order: empty, reserved, duplicate, then full. A duplicate offered to a
// full table therefore reports kDuplicate.
TableResult AreaTable::Add(const PASS_GRUOP_INFO& rec) {
  const std::string_view name = RecordName(rec);
  if (name.empty()) return TableResult::kEmptyName;
  if (IsRootText(name)) return TableResult::kReservedName;
  std::string key = DirectoryKey(name);
  std::lock_guard<std::mutex> lock(mu_);
  if (areas_.count(key) != 0) return TableResult::kDuplicate;
  if (areas_.size() >= kMaxAreas) return TableResult::kFull;
  areas_.emplace(std::move(key), rec);
  return TableResult::kOk;
}

TableResult AreaTable::Replace(const PASS_GRUOP_INFO& rec) {
  // The key comes from the new record's own name, so the area replaced is the one with that name
  // in any case, and only the case of the stored name can change.
  const std::string key = DirectoryKey(RecordName(rec));
  std::lock_guard<std::mutex> lock(mu_);
  auto it = areas_.find(key);
  if (it == areas_.end()) return TableResult::kNotFound;
  it->second = rec;
  return TableResult::kOk;
}

TableResult AreaTable::Rename(std::string_view old_name, std::string_view new_name) {
  // The name is cut first so that the reserved check, the new key and the stored field all use the
  // same text; the rename test expects a 40-byte name to be stored as 32 bytes.
  new_name = text::Truncate(new_name, kMaxNameLength);
  if (new_name.empty()) return TableResult::kEmptyName;
  if (IsRootText(new_name)) return TableResult::kReservedName;
  const std::string old_key = DirectoryKey(old_name);
  std::string new_key = DirectoryKey(new_name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = areas_.find(old_key);
  if (it == areas_.end()) return TableResult::kNotFound;
  // When only the case changes, new_key equals old_key and the record would clash with itself, so
  // the duplicate test is skipped. There is no kFull check because the count does not grow.
  if (new_key != old_key && areas_.count(new_key) != 0) return TableResult::kDuplicate;
  // The record is copied out before erase, which invalidates `it`. Erasing and re-inserting
  // re-keys the record even when the key is unchanged.
  PASS_GRUOP_INFO rec = it->second;
  text::CopyToField(rec.name, new_name);
  areas_.erase(it);
  areas_[std::move(new_key)] = rec;
  return TableResult::kOk;
}

bool AreaTable::Remove(std::string_view name) {
  const std::string key = DirectoryKey(name);
  std::lock_guard<std::mutex> lock(mu_);
  return areas_.erase(key) != 0;
}

std::vector<PASS_GRUOP_INFO> AreaTable::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<PASS_GRUOP_INFO> out;
  out.reserve(areas_.size());
  for (const auto& [key, rec] : areas_) out.push_back(rec);
  return out;
}

std::size_t AreaTable::AppendRecords(std::string& out) const {
  std::lock_guard<std::mutex> lock(mu_);
  out.reserve(out.size() + areas_.size() * sizeof(PASS_GRUOP_INFO));
  // Each record is appended as its raw bytes, sizeof(PASS_GRUOP_INFO) apiece, so three areas add
  // three times that size. The order is the map's iteration order, not sorted.
  for (const auto& [key, rec] : areas_) out.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  return areas_.size();
}

void AreaTable::ReplaceAll(KeyedRecords<PASS_GRUOP_INFO>&& contents) {
  std::unordered_map<std::string, PASS_GRUOP_INFO> old;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // After the two swaps the old map is in `old`, the new one is in the table, and `contents` is
    // left empty. None of Add's name checks are applied here; the only bound is the limit
    // KeyedRecords kept while it was filled.
    old.swap(areas_);
    areas_.swap(contents.map());
  }
  // `old` is freed outside the lock.
}

void AreaTable::EditAll(const std::function<void(const std::vector<PASS_GRUOP_INFO*>&)>& edit) {
  std::lock_guard<std::mutex> lock(mu_);
  EditRecords(areas_, edit);
}

// ---- ClientTable ----

std::size_t ClientTable::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return clients_.size();
}

std::optional<PASS_CLIENT_INFO> ClientTable::Find(std::string_view name) const {
  const std::string key = DirectoryKey(name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = clients_.find(key);
  if (it == clients_.end()) return std::nullopt;
  return it->second;
}

uint32_t ClientTable::TreeItemOf(std::string_view name) const {
  const std::optional<PASS_CLIENT_INFO> rec = Find(name);
  // Find takes the lock. A missing client and a client whose tree item is 0 both give 0.
  return rec ? rec->treeItem : 0;
}

// Uses the same check order as AreaTable::Add but has no reserved names, so a client may take a
// root's text.
TableResult ClientTable::Add(const PASS_CLIENT_INFO& rec) {
  const std::string_view name = RecordName(rec);
  if (name.empty()) return TableResult::kEmptyName;
  std::string key = DirectoryKey(name);
  std::lock_guard<std::mutex> lock(mu_);
  if (clients_.count(key) != 0) return TableResult::kDuplicate;
  if (clients_.size() >= kMaxClients) return TableResult::kFull;
  clients_.emplace(std::move(key), rec);
  return TableResult::kOk;
}

TableResult ClientTable::Replace(std::string_view old_name, const PASS_CLIENT_INFO& rec) {
  return Modify(old_name, [&rec](PASS_CLIENT_INFO& stored) { stored = rec; });
}

// The edit runs on a copy, so every early return below leaves the stored record as it was. The
// copy is taken under the lock, so fields other threads wrote since a caller's last Find are
// carried into the result.
TableResult ClientTable::Modify(std::string_view name, const std::function<void(PASS_CLIENT_INFO&)>& edit) {
  const std::string old_key = DirectoryKey(name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = clients_.find(old_key);
  if (it == clients_.end()) return TableResult::kNotFound;
  PASS_CLIENT_INFO rec = it->second;
  edit(rec);
  const std::string_view new_name = RecordName(rec);
  if (new_name.empty()) return TableResult::kEmptyName;
  std::string new_key = DirectoryKey(new_name);
  // The key is unchanged, including a change of case only, so the record is stored in place
  // without re-keying.
  if (new_key == old_key) {
    it->second = rec;
    return TableResult::kOk;
  }
  // Re-keying by erase and emplace keeps the count the same, so there is no kFull check.
  if (clients_.count(new_key) != 0) return TableResult::kDuplicate;
  clients_.erase(it);
  clients_.emplace(std::move(new_key), rec);
  return TableResult::kOk;
}

bool ClientTable::Remove(std::string_view name) {
  const std::string key = DirectoryKey(name);
  std::lock_guard<std::mutex> lock(mu_);
  return clients_.erase(key) != 0;
}

std::vector<PASS_CLIENT_INFO> ClientTable::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<PASS_CLIENT_INFO> out;
  out.reserve(clients_.size());
  for (const auto& [key, rec] : clients_) out.push_back(rec);
  return out;
}

std::size_t ClientTable::AppendRecords(std::string& out) const {
  std::lock_guard<std::mutex> lock(mu_);
  out.reserve(out.size() + clients_.size() * sizeof(PASS_CLIENT_INFO));
  for (const auto& [key, rec] : clients_) out.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  return clients_.size();
}

// As in AreaTable::ReplaceAll, the previous contents are destroyed when `old` goes out of scope
// after the lock is released.
void ClientTable::ReplaceAll(KeyedRecords<PASS_CLIENT_INFO>&& contents) {
  std::unordered_map<std::string, PASS_CLIENT_INFO> old;
  {
    std::lock_guard<std::mutex> lock(mu_);
    old.swap(clients_);
    clients_.swap(contents.map());
  }
}

// EditRecords runs under the lock, so `edit` sees every client at once and no other method can
// change them meanwhile.
void ClientTable::EditAll(const std::function<void(const std::vector<PASS_CLIENT_INFO*>&)>& edit) {
  std::lock_guard<std::mutex> lock(mu_);
  EditRecords(clients_, edit);
}

}  // namespace kex::gatekeep
