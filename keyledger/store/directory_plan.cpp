#include "keyledger/store/directory_plan.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "keyledger/store/account_info.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {

bool IsGuidText(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

namespace {

using platform::text::CopyToField;

// The key under which two IDs that the case rule takes as the same meet (as
// ApplyChangeSet compares them).
std::string IdKey(std::string_view id, bool case_sensitive) {
  return case_sensitive ? std::string(id) : platform::text::ToUpper(id);
}

// GUID text is ASCII (IsGuidText).
std::string GuidKey(std::string_view guid) {
  std::string key(guid);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// The first kMaxIdLength bytes, without a character cut in two.
std::string CutId(std::string_view id) {
  if (id.size() <= kMaxIdLength) return std::string(id);
  std::size_t n = kMaxIdLength;
  while (n > 0 && (static_cast<unsigned char>(id[n]) & 0xC0) == 0x80) --n;
  return std::string(id.substr(0, n));
}

bool IsDirectoryLevel(uint16_t level) {
  return level == kLevelUser || level == kLevelPowerUser || level == kLevelSupervisor;
}

// What happens to a record.
enum class Fate : uint8_t { kStays, kGoes, kFollowsUser };

// A user of the reading that may get an account of its own.
struct Candidate {
  std::size_t position = 0;  // in the reading
  std::string id;            // cut
  std::string key;           // IdKey of `id`
  int32_t record = -1;       // the account it has now
  bool skipped = false;
};

// The candidates that want one ID, and whether an account that stays has it.
struct IdClaim {
  std::vector<std::size_t> candidates;
  bool fixed = false;
};

class Planner {
 public:
  Planner(const StoreBlock& block, bool case_sensitive, const DirectoryReading& reading,
          const platform::SystemTime& now)
      : block_(block), case_sensitive_(case_sensitive), reading_(reading), now_(now), last_(LastIndex(block.header)) {}

  DirectoryPlan Run() {
    IndexRecords();
    ReadUsers();
    DecideFates();
    SettleIds();
    Build();
    return std::move(plan_);
  }

 private:
  const DirectoryAccount& UserOf(const Candidate& c) const { return reading_.accounts[c.position]; }

  // Skipped users are listed in the reading's order.
  void Skip(std::size_t position) { skipped_.push_back(position); }

  void IndexRecords() {
    const std::size_t n = static_cast<std::size_t>(last_) + 1;
    id_keys_.reserve(n);
    for (int32_t i = 0; i <= last_; ++i) id_keys_.push_back(IdKey(IdOf(block_.records[i]), case_sensitive_));
    std::unordered_map<std::string_view, int32_t> first_with_id;
    first_with_id.reserve(n);
    for (int32_t i = 0; i <= last_; ++i) first_with_id.emplace(id_keys_[i], i);
    fate_.assign(n, Fate::kStays);
    guid_of_.resize(n);
    by_guid_.reserve(n);
    for (int32_t i = 1; i <= last_; ++i) {
      const std::string_view hint = HintOf(block_.records[i]);
      if (!IsGuidText(hint)) continue;
      // The change set names accounts by ID: one that another record's ID
      // hides (a damaged store) cannot be named, and is left alone.
      if (id_keys_[i].empty() || first_with_id[id_keys_[i]] != i) continue;
      guid_of_[i] = GuidKey(hint);
      by_guid_.emplace(guid_of_[i], i);
      directory_records_.push_back(i);
    }
  }

  void ReadUsers() {
    const std::size_t n = reading_.accounts.size();
    listed_.reserve(n);
    candidates_.reserve(n);
    following_.assign(fate_.size(), false);
    going_.assign(fate_.size(), false);
    for (std::size_t position = 0; position < n; ++position) {
      const DirectoryAccount& user = reading_.accounts[position];
      if (!IsGuidText(user.guid_text)) {
        Skip(position);
        continue;
      }
      std::string guid = GuidKey(user.guid_text);
      const auto found = by_guid_.find(guid);
      if (!listed_.insert(std::move(guid)).second) {
        Skip(position);  // listed twice: the first one counts
        continue;
      }
      const int32_t record = found == by_guid_.end() ? -1 : found->second;
      if (user.level == 0) {
        if (record >= 0) going_[record] = true;
        continue;
      }
      std::string id = CutId(user.id);
      if (!IsDirectoryLevel(user.level) || id.empty() || id.find('\0') != std::string::npos) {
        Skip(position);
        continue;  // its account, if any, stays
      }
      Candidate c;
      c.position = position;
      c.key = IdKey(id, case_sensitive_);
      c.id = std::move(id);
      c.record = record;
      if (record >= 0) following_[record] = true;
      candidates_.push_back(std::move(c));
    }
    for (const std::string& guid : reading_.deleted_guids) {
      std::string key = GuidKey(guid);
      if (listed_.contains(key)) continue;  // read alive in the same pass
      if (const auto found = by_guid_.find(key); found != by_guid_.end()) going_[found->second] = true;
      deleted_.insert(std::move(key));
    }
  }

  void DecideFates() {
    for (const int32_t i : directory_records_) {
      const std::string& guid = guid_of_[i];
      const bool primary = by_guid_.at(guid) == i;
      const bool listed = listed_.contains(guid);
      if (going_[i]) {
        fate_[i] = Fate::kGoes;
      } else if (following_[i]) {
        fate_[i] = Fate::kFollowsUser;
      } else if (reading_.full && !listed) {
        fate_[i] = Fate::kGoes;
      } else if (!primary && (reading_.full || listed || deleted_.contains(guid))) {
        fate_[i] = Fate::kGoes;
      }
    }
  }

  // An account that stays keeps its ID: record 0, "Guest", local accounts,
  // directory accounts the pass leaves alone; then every skipped user's
  // account, in turn. Only the IDs some candidate wants matter.
  void SettleIds() {
    claims_.reserve(candidates_.size());
    for (std::size_t k = 0; k < candidates_.size(); ++k) claims_[candidates_[k].key].candidates.push_back(k);
    MarkFixed(IdKey(kGuestId, case_sensitive_));
    for (int32_t i = 0; i <= last_; ++i) {
      if (fate_[i] == Fate::kStays) MarkFixed(id_keys_[i]);
    }
    for (auto& [key, claim] : claims_) work_.push_back(&claim);
    while (!work_.empty()) {
      IdClaim* claim = work_.back();
      work_.pop_back();
      Settle(*claim);
    }
  }

  void MarkFixed(const std::string& key) {
    const auto found = claims_.find(key);
    if (found == claims_.end() || found->second.fixed) return;
    found->second.fixed = true;
    work_.push_back(&found->second);
  }

  void Settle(const IdClaim& claim) {
    std::optional<std::size_t> winner;
    if (!claim.fixed) {
      // The account that has the ID already keeps it (were it skipped, the
      // ID would stay with it anyway); else the lowest GUID.
      auto better = [&](std::size_t a, std::size_t b) {
        const bool holds_a = Holds(candidates_[a]);
        const bool holds_b = Holds(candidates_[b]);
        if (holds_a != holds_b) return holds_a;
        return GuidKey(UserOf(candidates_[a]).guid_text) < GuidKey(UserOf(candidates_[b]).guid_text);
      };
      for (const std::size_t k : claim.candidates) {
        if (!candidates_[k].skipped && (!winner || better(k, *winner))) winner = k;
      }
    }
    for (const std::size_t k : claim.candidates) {
      if (k != winner && !candidates_[k].skipped) SkipCandidate(candidates_[k]);
    }
  }

  bool Holds(const Candidate& c) const { return c.record >= 0 && id_keys_[c.record] == c.key; }

  void SkipCandidate(Candidate& c) {
    c.skipped = true;
    Skip(c.position);
    if (c.record < 0) return;
    fate_[c.record] = Fate::kStays;
    MarkFixed(id_keys_[c.record]);
  }

  AccountChange Removal(int32_t i) const {
    AccountChange change;
    change.original_id = std::string(IdOf(block_.records[i]));
    change.removed = true;
    return change;
  }

  AccountChange NewAccount(const Candidate& c) const {
    const DirectoryAccount& user = UserOf(c);
    AccountChange change;
    AccountRecord& r = change.record;
    CopyToField(r.id, c.id);
    CopyToField(r.hint, user.guid_text);
    r.disabled = user.disabled ? 1 : 0;
    r.level = user.level;
    r.dvr_mode = kDvrModeAll;
    r.first_date = now_;
    r.second_date = now_;
    r.format_marker = 3;
    r.last_use.year = 0xFFFF;
    const LevelTemplate& level = block_.header.templates[LevelIndex(user.level)];
    for (int p = 0; p < kPageSlots; ++p) r.pages[p] = level.pages[p].defaults;
    return change;
  }

  enum class Action { kNone, kAdd, kRelevel, kUpdate };

  Action ActionOf(const Candidate& c) const {
    if (c.skipped) return Action::kNone;
    if (c.record < 0) return Action::kAdd;
    const AccountRecord& current = block_.records[c.record];
    const DirectoryAccount& user = UserOf(c);
    if (current.level != user.level) return Action::kRelevel;
    const bool same = IdOf(current) == c.id && current.disabled == (user.disabled ? 1 : 0);
    return same ? Action::kNone : Action::kUpdate;
  }

  void Build() {
    DirectoryApplyStats& stats = plan_.stats;
    std::sort(skipped_.begin(), skipped_.end());
    for (const std::size_t position : skipped_) stats.skipped_ids.push_back(reading_.accounts[position].id);

    // A change is large: room for all of them at once.
    std::size_t count = 0;
    for (const int32_t i : directory_records_) count += fate_[i] == Fate::kGoes ? 1 : 0;
    for (const Candidate& c : candidates_) {
      const Action action = ActionOf(c);
      count += action == Action::kRelevel ? 2 : action == Action::kNone ? 0 : 1;
    }
    std::vector<AccountChange>& changes = plan_.changes.accounts;
    changes.reserve(count);

    for (const int32_t i : directory_records_) {
      if (fate_[i] != Fate::kGoes) continue;
      changes.push_back(Removal(i));
      ++stats.removed;
    }
    for (const Candidate& c : candidates_) {
      switch (ActionOf(c)) {
        case Action::kNone:
          break;
        case Action::kAdd:
          changes.push_back(NewAccount(c));
          ++stats.added;
          break;
        case Action::kRelevel:
          changes.push_back(Removal(c.record));
          changes.push_back(NewAccount(c));
          ++stats.relevelled;
          break;
        case Action::kUpdate: {
          const AccountRecord& current = block_.records[c.record];
          AccountChange change;
          change.original_id = std::string(IdOf(current));
          change.record = current;
          CopyToField(change.record.id, c.id);
          change.record.disabled = UserOf(c).disabled ? 1 : 0;
          change.fields = kFieldDisabled;
          changes.push_back(std::move(change));
          ++stats.updated;
          if (IdOf(current) != c.id) ++stats.renamed;
          break;
        }
      }
    }
  }

  const StoreBlock& block_;
  const bool case_sensitive_;
  const DirectoryReading& reading_;
  const platform::SystemTime now_;
  const int32_t last_;

  std::vector<std::string> id_keys_;                  // IdKey of every record
  std::vector<std::string> guid_of_;                  // GuidKey of a directory account's hint
  std::unordered_map<std::string, int32_t> by_guid_;  // GUID -> the account (lowest index)
  std::vector<int32_t> directory_records_;            // ascending
  std::vector<Fate> fate_;                            // by record index
  std::vector<bool> going_;                           // by record index
  std::vector<bool> following_;                       // by record index: the account of a candidate
  std::unordered_set<std::string> listed_;            // GUIDs of the reading's users
  std::unordered_set<std::string> deleted_;           // deleted GUIDs not listed
  std::vector<Candidate> candidates_;
  std::unordered_map<std::string, IdClaim> claims_;   // by ID key
  std::vector<IdClaim*> work_;                        // claims to settle (again)
  std::vector<std::size_t> skipped_;                  // positions in the reading
  DirectoryPlan plan_;
};

}  // namespace

DirectoryPlan PlanDirectoryPass(const StoreBlock& block, bool case_sensitive, const DirectoryReading& reading,
                                const platform::SystemTime& now) {
  return Planner(block, case_sensitive, reading, now).Run();
}

}  // namespace kex::keyledger
