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

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(TextOf(services, "OK", "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(TextOf(services, "Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  ApplyLook(*this, look_);

  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.set_name(S(t));
    if (Q(model_.name()) != t) name_->setText(Q(model_.name()));  // cut to the field's bytes
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &DvrView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &DvrView::reject);
}

void DvrView::accept() {
  const dialogs::DvrOkStep step = model_.Ok();
  if (step.refusal) {
    ShowDialogMessage(this, *step.refusal, look_);
    name_->setFocus();
    return;
  }
  if (step.close) QDialog::accept();
}

}  // namespace kex::keyledger::qt
