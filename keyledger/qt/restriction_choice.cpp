/*
 * Fills and reads the Valid Group drop-down. Each entry stores its restriction mode and group
 * number as item data under two roles. ShowRestriction and RestrictionAt find and decode entries
 * by those values, never by their text.
 */
#include "keyledger/qt/restriction_choice.h"

#include <QComboBox>
#include <algorithm>

#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

constexpr int kModeRole = Qt::UserRole;
constexpr int kNumberRole = Qt::UserRole + 1;

}  // namespace

void FillRestrictions(QComboBox& combo, const std::vector<DvrGroup>& groups, dialogs::DialogServices& services) {
  std::vector<const DvrGroup*> in_use;
  for (const DvrGroup& g : groups) {
    if (g.in_use) in_use.push_back(&g);
  }
  // A stable sort keeps groups with equal names in their original order.
  std::stable_sort(in_use.begin(), in_use.end(), [](const DvrGroup* a, const DvrGroup* b) { return a->name < b->name; });

  // Signals are blocked so clearing and refilling do not report selection changes to the dialog.
  const QSignalBlocker quiet(combo);
  combo.clear();
  combo.addItem(TextOf(services, "IDS_X61X_ALL_REGION", "All DVR"));
  combo.setItemData(0, static_cast<int>(kDvrModeAll), kModeRole);
  // The every-DVR entry always carries number 0, which matches how ShowRestriction rewrites such
  // restrictions.
  combo.setItemData(0, 0, kNumberRole);
  for (const DvrGroup* g : in_use) {
    const int row = combo.count();
    combo.addItem(Q(g->name));
    combo.setItemData(row, static_cast<int>(kDvrModeGroup), kModeRole);
    combo.setItemData(row, g->number, kNumberRole);
  }
  combo.setCurrentIndex(-1);
}

void FillRestrictions(QComboBox& combo, const dialogs::PasswordSetupSession& session,
                      dialogs::DialogServices& services) {
  FillRestrictions(combo, session.groups(), services);
}

void ShowRestriction(QComboBox& combo, const Restriction& restriction) {
  // Every DVR is one entry, whatever number the record carries with it.
  const Restriction wanted = restriction.first == kDvrModeAll ? Restriction{kDvrModeAll, 0} : restriction;
  int found = -1;
  for (int i = 0; i < combo.count() && found < 0; ++i) {
    if (RestrictionAt(combo, i) == wanted) found = i;
  }
  const QSignalBlocker quiet(combo);
  // An unmatched restriction selects -1, which leaves the combo box empty. Signals are blocked, so
  // no change is reported.
  combo.setCurrentIndex(found);
}

std::optional<Restriction> RestrictionAt(const QComboBox& combo, int index) {
  if (index < 0 || index >= combo.count()) return std::nullopt;
  return Restriction{static_cast<uint16_t>(combo.itemData(index, kModeRole).toInt()),
                     combo.itemData(index, kNumberRole).toInt()};
}

bool RunGroupSetting(dialogs::PasswordSetupSession&, dialogs::SetupQuestions&) { return false; }

}  // namespace kex::keyledger::qt
