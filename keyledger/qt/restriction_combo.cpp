/*
 * An editable combo box whose entries come from a RestrictionChoices list. It emits choiceChanged
 * with (mode, number) when the user activates an entry, or finishes typing text that the choices
 * complete to an entry. SetChoices and Select block signals, so only the user's actions emit.
 */
#include "keyledger/qt/restriction_combo.h"

#include <QCompleter>
#include <QLineEdit>
#include <QSignalBlocker>

#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

RestrictionCombo::RestrictionCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Typed text never adds an item. The completer fills in the rest inline, case-insensitively,
  // matching from the start of an entry.
  setInsertPolicy(QComboBox::NoInsert);
  completer()->setCaseSensitivity(Qt::CaseInsensitive);
  completer()->setFilterMode(Qt::MatchStartsWith);
  completer()->setCompletionMode(QCompleter::InlineCompletion);

  // The entry chosen is the one activated (the current index may not follow yet).
  connect(this, &QComboBox::activated, this, [this](int index) {
    // Ignores activations with no choices or an index outside the entries.
    if (!choices_ || index < 0 || static_cast<std::size_t>(index) >= choices_->entries().size()) return;
    if (currentIndex() != index) {
      // Syncs the current index without emitting currentIndexChanged. choiceChanged is emitted
      // explicitly below.
      const QSignalBlocker quiet(this);
      setCurrentIndex(index);
    }
    const dialogs::RestrictionChoice& e = choices_->entries()[static_cast<std::size_t>(index)];
    emit choiceChanged(e.mode, e.number);
  });
  connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { TakeTypedText(); });
}

void RestrictionCombo::SetChoices(dialogs::RestrictionChoices choices) {
  const QSignalBlocker quiet(this);
  clear();
  choices_ = std::move(choices);
  for (const dialogs::RestrictionChoice& e : choices_->entries()) addItem(Q(e.text));
  setCurrentIndex(-1);
}

bool RestrictionCombo::Select(uint16_t mode, int32_t number) {
  const QSignalBlocker quiet(this);
  const int index = choices_ ? choices_->IndexOf(mode, number) : -1;
  setCurrentIndex(index);
  // Clears the edit text, so an unmatched restriction shows empty instead of the previous entry's
  // text.
  if (index < 0) setEditText(QString());
  return index >= 0;
}

std::optional<std::pair<uint16_t, int32_t>> RestrictionCombo::Choice() const {
  const int index = currentIndex();
  if (!choices_ || index < 0 || static_cast<std::size_t>(index) >= choices_->entries().size()) return std::nullopt;
  const dialogs::RestrictionChoice& e = choices_->entries()[static_cast<std::size_t>(index)];
  return std::make_pair(e.mode, e.number);
}

void RestrictionCombo::TakeTypedText() {
  if (!choices_) return;
  const int before = currentIndex();
  // Complete returns the index of the entry the typed text completes to, or a negative number when
  // none fits.
  const int index = choices_->Complete(S(currentText()));
  if (index < 0) {
    const QSignalBlocker quiet(this);
    // Unmatched text reverts to the previous entry's text, or to empty when nothing was selected,
    // and emits nothing.
    setEditText(before >= 0 ? itemText(before) : QString());
    return;
  }
  setCurrentIndex(index);
  setEditText(itemText(index));
  // Emits only when the entry changed, so retyping the current entry's name reports nothing.
  if (index != before) {
    const std::optional<std::pair<uint16_t, int32_t>> choice = Choice();
    if (choice) emit choiceChanged(choice->first, choice->second);
  }
}

}  // namespace kex::keyledger::qt
