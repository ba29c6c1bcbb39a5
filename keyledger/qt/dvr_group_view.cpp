/*
 * Builds the DVR group dialog and keeps every state in the model: the name box and the check marks
 * are written to the model, then shown again from it. The list rows are not user-checkable. A
 * click (itemClicked) or Space (the event filter) calls model_.Toggle, and ShowMarks then copies
 * each row's `checked` flag back onto the list. Select All and Unselect All do the same for every
 * row. OK asks the model for a step: it shows a refusal and stays open, or closes as Accepted.
 */
#include "keyledger/qt/dvr_group_view.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

DvrGroupView::DvrGroupView(dialogs::DvrGroupDialogModel& model, dialogs::DialogServices& services, QWidget* parent)
    : QDialog(parent), model_(model), look_(services.Look()) {
  setObjectName("dvrGroupDialog");
  setWindowTitle(Q(model_.Caption()));

  name_ = NewEdit(this, "name", dialogs::kGroupNameLimit, /*hidden=*/false);
  name_->setText(Q(model_.name()));
  auto* name_row = new QHBoxLayout();
  name_row->addWidget(new QLabel(Q(model_.NameLabel()), this));
  name_row->addWidget(name_, 1);

  // The marks are the model's: a row is not user-checkable, a click or
  // Space toggles it through the model.
  dvrs_ = new QListWidget(this);
  dvrs_->setObjectName("dvrs");
  dvrs_->setMinimumSize(240, 220);
  for (const auto& row : model_.rows()) {
    auto* item = new QListWidgetItem(Q(row.name), dvrs_);
    // Without ItemIsUserCheckable, Qt never toggles a mark by itself, so the marks on screen
    // cannot drift from the model's rows.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  // Lets eventFilter catch Space on the list before the list's own key handling.
  dvrs_->installEventFilter(this);
  ShowMarks();

  auto* select_all = new QPushButton(Q(model_.SelectAllText()), this);
  select_all->setObjectName("selectAll");
  auto* unselect_all = new QPushButton(Q(model_.UnselectAllText()), this);
  unselect_all->setObjectName("unselectAll");
  // Not auto-default, so Enter in the dialog goes to the default OK button rather than to these
  // buttons.
  for (QPushButton* b : {select_all, unselect_all}) b->setAutoDefault(false);
  auto* side = new QVBoxLayout();
  side->addWidget(select_all);
  side->addWidget(unselect_all);
  side->addStretch(1);
  auto* middle = new QHBoxLayout();
  middle->addWidget(dvrs_, 1);
  middle->addLayout(side);

  QDialogButtonBox* buttons = NewOkCancelBox(*this, services);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(name_row);
  layout->addLayout(middle, 1);
  layout->addWidget(buttons);
  ApplyLook(*this, look_);

  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.set_name(S(t));
    // When the model shortened the name to its byte limit, the box shows the shortened text. Text
    // the model kept unchanged is not set again.
    if (Q(model_.name()) != t) name_->setText(Q(model_.name()));  // cut to the field's bytes
  });
  connect(dvrs_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    model_.Toggle(static_cast<std::size_t>(dvrs_->row(item)));
    ShowMarks();
  });
  connect(select_all, &QPushButton::clicked, this, [this] {
    model_.SelectAll();
    ShowMarks();
  });
  connect(unselect_all, &QPushButton::clicked, this, [this] {
    model_.UnselectAll();
    ShowMarks();
  });
}

void DvrGroupView::ShowMarks() {
  const auto& rows = model_.rows();
  // Stops at the shorter of the list and the model's rows, so a size mismatch never indexes past
  // either one.
  for (int i = 0; i < dvrs_->count() && static_cast<std::size_t>(i) < rows.size(); ++i) {
    dvrs_->item(i)->setCheckState(rows[static_cast<std::size_t>(i)].checked ? Qt::Checked : Qt::Unchecked);
  }
}

bool DvrGroupView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dvrs_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && dvrs_->currentRow() >= 0) {
    model_.Toggle(static_cast<std::size_t>(dvrs_->currentRow()));
    ShowMarks();
    // Consumes the Space press, so the list does not act on it as well.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void DvrGroupView::accept() {
  const dialogs::DvrOkStep step = model_.Ok();
  if (step.refusal) {
    ShowDialogMessage(this, *step.refusal, look_);
    return;
  }
  // A step with neither a refusal nor `close` leaves the dialog open without a message.
  if (step.close) QDialog::accept();
}

}  // namespace kex::keyledger::qt
