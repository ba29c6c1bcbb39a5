/*
 * Builds the token code dialog from texts picked by `proof` and keeps the code box filtered while
 * it is typed. Every change of the box runs Filter, which writes the kept text back only when the
 * filter reports a cut. code() reads the box once the dialog has closed.
 */
#include "keyledger/qt/token_code_view.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "keyledger/dialogs/small_dialogs.h"
#include "keyledger/qt/banner.h"
#include "keyledger/qt/onscreen_keyboard.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

TokenCodeView::TokenCodeView(bool proof, dialogs::DialogServices& services, QWidget* parent) : QDialog(parent) {
  setObjectName("tokenCode");
  // `proof` selects which caption, note, label and rule texts come back.
  const dialogs::TokenCodeTexts texts = dialogs::TokenTexts(LookupOf(services), proof);
  setWindowTitle(Q(texts.caption));

  auto* note = new QLabel(Q(texts.note), this);
  note->setObjectName("note");
  note->setWordWrap(true);
  auto* label = new QLabel(Q(texts.label), this);
  label->setObjectName("codeLabel");
  // Shown in clear rather than hidden, and capped at the password limit.
  code_ = NewEdit(this, "code", dialogs::kPasswordLimit, /*hidden=*/false);
  // The label's mnemonic moves focus to the box.
  label->setBuddy(code_);
  auto* rule = new QLabel(Q(texts.rule), this);
  rule->setObjectName("rule");
  rule->setWordWrap(true);
  auto* row = new QHBoxLayout();
  row->addWidget(label);
  row->addWidget(code_, 1);
  row->addWidget(new OnScreenKeyboardButton(this));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(TextOf(services, "OK", "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(TextOf(services, "Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");

  auto* body = new QVBoxLayout();
  body->setContentsMargins(10, 6, 10, 10);
  body->addWidget(note);
  body->addLayout(row);
  body->addWidget(rule);
  body->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The banner takes the title set above, so the title has to be set before this line.
  layout->addWidget(new Banner(windowTitle(), this));
  layout->addLayout(body);
  setMinimumWidth(380);
  ApplyLook(*this, services.Look());

  connect(code_, &QLineEdit::textChanged, this, [this](const QString& typed) { Filter(typed); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TokenCodeView::Filter(const QString& typed) {
  std::optional<std::size_t> caret;
  const std::string kept = dialogs::FilterTokenCode(S(typed), &caret);
  // No caret means nothing was cut, so the text stays as typed. setText below emits textChanged
  // again, so Filter also runs on the kept text.
  if (!caret) return;
  code_->setText(Q(kept));  // the filter keeps ASCII only: bytes are characters
  // setText leaves the caret at the end; this puts it back where the text was cut. For example,
  // typing "AB-C" keeps "AB" with the caret at 2.
  code_->setCursorPosition(static_cast<int>(*caret));
}

std::string TokenCodeView::code() const { return S(code_->text()); }

}  // namespace kex::keyledger::qt
