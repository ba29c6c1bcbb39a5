// Benchmark support: the account library of this process on a private data
// root, with a store of many accounts "Operator-<i>" / "pw-<i>" (User).
#pragma once

#include <keyledger/keyledger.h>

#include <cstdlib>
#include <string>

#include "keyledger/api/library.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::bench {

inline std::string OperatorId(int i) { return "Operator-" + std::to_string(i); }
inline std::string OperatorPassword(int i) { return "pw-" + std::to_string(i); }

// Initialises the library on `root`, builds the store of a first run
// ("admin" / "secret" at record 1) and fills records `first`..`last` with
// operators (first = 1 replaces "admin"). Aborts when anything fails: a
// benchmark on a half-made store would measure nothing.
inline void StartLibraryWithOperators(const kex::testing::TempRoot& root, int first, int last) {
  using kex::keyledger::Library;
  ::setenv("KEX_ROOT", root.path().c_str(), 1);
  if (InitialPassword() != 1) std::abort();
  Library& lib = Library::Get();
  kex::keyledger::FirstRunInfo info;
  info.id = "admin";
  info.password = "secret";
  info.now = lib.LocalNow();
  if (lib.butler().BuildDefaultStore(info) != kex::keyledger::StoreResult::kOk) std::abort();
  const kex::platform::SystemTime now = lib.LocalNow();
  const kex::keyledger::StoreResult written =
      lib.butler().WithStore([&](kex::keyledger::StoreBlock& block, kex::keyledger::StoreLists&) {
    const kex::keyledger::AccountRecord admin = block.records[1];
    for (int i = first; i <= last; ++i) {
      kex::keyledger::AccountRecord& r = block.records[i];
      r = admin;
      kex::platform::text::CopyToField(r.id, OperatorId(i));
      kex::platform::text::CopyToField(r.password, OperatorPassword(i));
      r.level = kex::keyledger::kLevelUser;
      r.first_date = now;
      r.second_date = now;
    }
    block.header.last_index = last;
  });
  if (written != kex::keyledger::StoreResult::kOk) std::abort();
}

}  // namespace kex::bench
