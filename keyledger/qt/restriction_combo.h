// The drop-down that picks an account's DVR restriction: the entries of a
// dialogs::RestrictionChoices. Typing completes, without regard to case, to
// the first entry starting with the typed text (inline, as the list's
// completer shows it); leaving the box or Enter selects that entry, or
// restores the selected entry's text when none starts so.
//
// Thread-safety: GUI thread only.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <optional>
#include <utility>

#include "keyledger/dialogs/dvr_lists_model.h"

namespace kex::keyledger::qt {

class RestrictionCombo final : public QComboBox {
  Q_OBJECT

 public:
  explicit RestrictionCombo(QWidget* parent = nullptr);

  // Replaces the entries; nothing is selected afterwards.
  void SetChoices(dialogs::RestrictionChoices choices);
  // Selects the entry of (mode, number); false, and no entry selected, when
  // there is none (a deleted group, for one).
  bool Select(uint16_t mode, int32_t number);
  // The selected entry's (mode, number), nullopt when none is selected.
  std::optional<std::pair<uint16_t, int32_t>> Choice() const;

 signals:
  // The user chose an entry (by the list or by typing).
  void choiceChanged(int mode, int number);

 private:
  // Selects the entry the typed text completes to, else shows the selected
  // entry's text again.
  void TakeTypedText();

  std::optional<dialogs::RestrictionChoices> choices_;
};

}  // namespace kex::keyledger::qt
