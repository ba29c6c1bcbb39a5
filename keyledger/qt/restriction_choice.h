// The "Valid Group:" list of the account setup window and of its New Account
// dialog: which DVRs an account may reach. Its first entry is every DVR
// ("IDS_X61X_ALL_REGION", mode kDvrModeAll); then the groups in use, sorted
// by name (mode kDvrModeGroup with the group's number).
//
// A plain drop-down for now; the list with typing completion and the Valid
// Group List dialog replace these functions without changing the callers.
//
// Thread-safety: GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/setup_types.h"
#include "keyledger/store/lists.h"

class QComboBox;

namespace kex::keyledger::dialogs {
class PasswordSetupSession;
}

namespace kex::keyledger::qt {

// (mode, number) of a restriction.
using Restriction = std::pair<uint16_t, int32_t>;

// Refills `combo` with the entries above; nothing is selected afterwards.
void FillRestrictions(QComboBox& combo, const std::vector<DvrGroup>& groups, dialogs::DialogServices& services);
void FillRestrictions(QComboBox& combo, const dialogs::PasswordSetupSession& session,
                      dialogs::DialogServices& services);

// Selects the entry of `restriction`; none (index -1) when the list has no
// such entry (a group that is gone, or a single-DVR restriction).
void ShowRestriction(QComboBox& combo, const Restriction& restriction);
// The restriction of entry `index`; nullopt for -1 or out of range.
std::optional<Restriction> RestrictionAt(const QComboBox& combo, int index);

// "Group Setting": edits the DVR groups through `questions`. False (nothing
// changed) until the group editor is part of the window.
bool RunGroupSetting(dialogs::PasswordSetupSession& session, dialogs::SetupQuestions& questions);

}  // namespace kex::keyledger::qt
