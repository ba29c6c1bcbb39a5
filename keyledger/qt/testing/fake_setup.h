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
#include "keyledger/dialogs/test_setup.h"
#include "platform/text.h"

namespace kex::keyledger::qt::testing {

using FakeSheet = dialogs::testing::BufferSheet;
using FakeBackend = dialogs::testing::ScriptedBackend;
using dialogs::testing::Record;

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
