// Test support for the account setup window: the privilege sheet as a plain
// buffer, a backend answered from plain fields, and records to open it on.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "keyledger/dialogs/setup_types.h"
#include "platform/text.h"

namespace kex::keyledger::dialogs::testing {

// Holds what it was loaded with until a test edits it.
class BufferSheet : public SetsEditor {
 public:
  void Load(std::span<const PrivilegeSet, kPageSlots> sets, const LevelTemplate&, bool editable) override {
    std::copy(sets.begin(), sets.end(), sets_);
    editable_ = editable;
    ++loads;
  }
  void ReadInto(std::span<PrivilegeSet, kPageSlots> sets) const override {
    std::copy(std::begin(sets_), std::end(sets_), sets.begin());
  }
  std::optional<DialogMessage> Leave() override { return refusal; }
  void Clear() override { std::memset(sets_, 0, sizeof sets_); }

  PrivilegeSet sets_[kPageSlots]{};
  bool editable_ = false;
  int loads = 0;
  std::optional<DialogMessage> refusal;  // what Leave() answers
};

// Records what the window commits and answers from its fields.
class ScriptedBackend : public SetupBackend {
 public:
  bool RegistryWritable() override { return writable; }
  const ProfileMap* LoadedProfiles(const std::string& key) override {
    auto it = profiles.find(key);
    return it == profiles.end() ? nullptr : &it->second;
  }
  bool ProfilesComplete() override { return complete; }
  void WaitForProfiles() override { ++waited; }
  CommitOutcome Commit(const AccountChangeSet& changes, std::optional<bool> allow) override {
    committed.push_back(changes);
    allow_removing = allow;
    return outcome;
  }

  bool writable = true;
  bool complete = true;
  std::map<std::string, ProfileMap> profiles;  // by upper-case ID
  int waited = 0;
  std::vector<AccountChangeSet> committed;
  std::optional<bool> allow_removing;
  CommitOutcome outcome{true, {}, {}};
};

// A privilege set from its four words.
inline PrivilegeSet MakeSet(uint64_t cameras, uint16_t fn, uint64_t audio, uint16_t fn2) {
  PrivilegeSet s{};
  s.camera_mask = cameras;
  s.fn = fn;
  s.audio_mask = audio;
  s.fn2 = fn2;
  return s;
}

// A record as the store keeps a new account: never used yet.
inline AccountRecord Record(const char* id, const char* password, uint16_t level) {
  AccountRecord r{};
  platform::text::CopyToField(r.id, id);
  platform::text::CopyToField(r.password, password);
  r.level = level;
  r.format_marker = 3;
  r.last_use.year = 0xFFFF;
  return r;
}

}  // namespace kex::keyledger::dialogs::testing
