// Test support for the account setup window's views: a backend and a
// privilege sheet answered from plain fields, and a small store to open the
// window on.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "keyledger/dialogs/setup_types.h"
#include "platform/text.h"

namespace kex::keyledger::qt::testing {

class FakeSheet : public dialogs::SetsEditor {
 public:
  void Load(std::span<const PrivilegeSet, kPageSlots> sets, const LevelTemplate&, bool editable) override {
    std::copy(sets.begin(), sets.end(), sets_);
    editable_ = editable;
    ++loads;
  }
  void ReadInto(std::span<PrivilegeSet, kPageSlots> sets) const override {
    std::copy(std::begin(sets_), std::end(sets_), sets.begin());
  }
  std::optional<dialogs::DialogMessage> Leave() override { return refusal; }
  void Clear() override { std::memset(sets_, 0, sizeof sets_); }

  PrivilegeSet sets_[kPageSlots]{};
  bool editable_ = false;
  int loads = 0;
  std::optional<dialogs::DialogMessage> refusal;
};

class FakeBackend : public dialogs::SetupBackend {
 public:
  bool RegistryWritable() override { return writable; }
  const ProfileMap* LoadedProfiles(const std::string& key) override {
    auto it = profiles.find(key);
    return it == profiles.end() ? nullptr : &it->second;
  }
  bool ProfilesComplete() override { return complete; }
  void WaitForProfiles() override {}
  dialogs::CommitOutcome Commit(const AccountChangeSet& changes, std::optional<bool>) override {
    committed.push_back(changes);
    return outcome;
  }

  bool writable = true;
  bool complete = true;
  std::map<std::string, ProfileMap> profiles;  // by upper-case ID
  std::vector<AccountChangeSet> committed;
  dialogs::CommitOutcome outcome{true, {}, {}};
};

inline AccountRecord Record(const char* id, const char* password, uint16_t level) {
  AccountRecord r{};
  platform::text::CopyToField(r.id, id);
  platform::text::CopyToField(r.password, password);
  r.level = level;
  r.format_marker = 3;
  r.last_use.year = 0xFFFF;
  return r;
}

// Guest, admin (Supervisor, logged in), boss (Supervisor), op (User, digits
// only), pu (PowerUser); two DVR groups "North" (7) and "East" (3).
inline dialogs::SetupSnapshot SmallStore() {
  dialogs::SetupSnapshot s;
  s.records = {Record("Guest", "", kLevelGuest), Record("admin", "Admin-1x", kLevelSupervisor),
               Record("boss", "Boss-2x", kLevelSupervisor), Record("op", "1234", kLevelUser),
               Record("pu", "Pu-pass-9", kLevelPowerUser)};
  s.records[0].disabled = 1;
  s.groups = {DvrGroup{true, "North", 7, {0}}, DvrGroup{false, "Gone", 5, {}}, DvrGroup{true, "East", 3, {1}}};
  s.dvrs = {DvrEntry{true, "D1", 0, {}}, DvrEntry{true, "D2", 1, {}}};
  s.logged_in_id = "admin";
  s.today = CalendarDate{2026, 12, 13};
  return s;
}

}  // namespace kex::keyledger::qt::testing
