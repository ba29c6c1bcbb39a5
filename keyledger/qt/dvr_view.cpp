/*
 * Builds the one-field DVR dialog: each edit of the name box goes to the model, and the box shows
 * the model's name whenever the model shortened it. OK asks the model for a step, then shows its
 * refusal and stays open, or closes as Accepted.
 */
#include "keyledger/qt/dvr_view.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

DvrView::DvrView(dialogs::DvrDialogModel& model, dialogs::DialogServices& services, QWidget* parent)
    : QDialog(parent), model_(model), look_(services.Look()) {
  setObjectName("dvrDialog");
  setWindowTitle(Q(model_.Caption()));

  name_ = NewEdit(this, "name", kMaxDvrNameLength, /*hidden=*/false);
  name_->setText(Q(model_.name()));
  name_->setMinimumWidth(220);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(Q(model_.NameLabel()), this));
  row->addWidget(name_, 1);

  QDialogButtonBox* buttons = NewOkCancelBox(*this, services);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  ApplyLook(*this, look_);

  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.set_name(S(t));
    if (Q(model_.name()) != t) name_->setText(Q(model_.name()));  // cut to the field's bytes
  });
}

void DvrView::accept() {
  const dialogs::DvrOkStep step = model_.Ok();
  if (step.refusal) {
    ShowDialogMessage(this, *step.refusal, look_);
    // Puts the focus back in the name box after the message, so the user can correct the name
    // there.
    name_->setFocus();
    return;
  }
  // With no refusal and no `close`, the dialog stays open.
  if (step.close) QDialog::accept();
}

}  // namespace kex::keyledger::qt
