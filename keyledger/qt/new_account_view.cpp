/*
 * Builds the new-account dialog from NewAccountModel. Each box starts from the model's value and
 * writes every user edit straight back, and the strength meter is regraded whenever the ID or
 * password changes. The restriction list is filled from the given groups, then the model's
 * restriction is replaced by what the list actually selected. Leaving the ID box lets the model
 * trim the ID and shows the result. OK asks the model, which either refuses with a message that
 * keeps the dialog open, or lets QDialog accept.
 */
#include "keyledger/qt/new_account_view.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "keyledger/dialogs/dvr_lists_model.h"
#include "keyledger/qt/restriction_combo.h"
#include "keyledger/qt/strength_meter.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

NewAccountView::NewAccountView(dialogs::NewAccountModel& model, const std::vector<DvrGroup>& groups,
                               dialogs::DialogServices& services, QWidget* parent)
    : QDialog(parent), model_(model), look_(services.Look()) {
  setObjectName("newAccount");
  setWindowTitle(Q(model_.Caption()));

  id_ = NewEdit(this, "newId", dialogs::kIdLimit, /*hidden=*/false);
  auto* password = NewEdit(this, "newPassword", dialogs::kPasswordLimit, /*hidden=*/true);
  meter_ = new StrengthMeter(this);
  auto* confirmation = NewEdit(this, "newConfirm", dialogs::kPasswordLimit, /*hidden=*/true);
  auto* hint = NewEdit(this, "newHint", dialogs::kHintLimit, /*hidden=*/false);
  id_->setText(Q(model_.id()));
  password->setText(Q(model_.password()));
  confirmation->setText(Q(model_.confirmation()));
  hint->setText(Q(model_.hint()));

  auto* level = new QComboBox(this);
  level->setObjectName("newLevel");
  // One entry per kLevels element, so a list index is the model's level index.
  for (int i = 0; i < static_cast<int>(dialogs::NewAccountModel::kLevels.size()); ++i) {
    level->addItem(Q(model_.LevelText(i)));
  }
  level->setCurrentIndex(model_.level_index());
  auto* group = new RestrictionCombo(this);
  group->setObjectName("newGroup");
  group->SetChoices(dialogs::RestrictionChoices({}, groups, kDvrModeAll, 0,
                                                [&services](std::string_view key) { return services.Text(key); }));
  // What the list shows is what the model holds (a group gone since is none).
  if (model_.restriction()) group->Select(model_.restriction()->first, model_.restriction()->second);
  // Written back in every case, so model and list agree before any user choice.
  model_.set_restriction(group->Choice());

  auto* grid = new QGridLayout();
  int row = 0;
  // The label goes in column 0 and the field in column 1, then row moves on.
  auto add_row = [&](const QString& label, QWidget* field) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(field, row++, 1);
  };
  add_row(TextOf(services, "ID", "ID :"), id_);
  add_row(TextOf(services, "Password", "Password :"), password);
  // The meter gets its own row, without a label, just under the password.
  grid->addWidget(meter_, row++, 1);
  add_row(TextOf(services, "PW_CONFIRM", "Password Confirmation :"), confirmation);
  add_row(TextOf(services, "Hint", "Hint :"), hint);
  add_row(TextOf(services, "Level", "Level :"), level);
  add_row(TextOf(services, "ValidGroup", "Valid Group:"), group);
  grid->setColumnStretch(1, 1);

  QDialogButtonBox* buttons = NewOkCancelBox(*this, services);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  ApplyLook(*this, look_);
  // Lets this view see the ID box's focus-out events.
  id_->installEventFilter(this);
  // Graded once at the start, since only later edits regrade it.
  meter_->SetGrade(model_.grade());

  // The meter grades the password against the ID: both move it.
  connect(id_, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.set_id(S(t));
    meter_->SetGrade(model_.grade());
  });
  connect(password, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.set_password(S(t));
    meter_->SetGrade(model_.grade());
  });
  connect(confirmation, &QLineEdit::textEdited, this, [this](const QString& t) { model_.set_confirmation(S(t)); });
  connect(hint, &QLineEdit::textEdited, this, [this](const QString& t) { model_.set_hint(S(t)); });
  // activated fires only on user choices, not on the setCurrentIndex above.
  connect(level, &QComboBox::activated, this, [this](int index) { model_.set_level_index(index); });
  connect(group, &RestrictionCombo::choiceChanged, this, [this](int mode, int number) {
    // The mode is narrowed to uint16_t to fit the model's pair.
    model_.set_restriction(std::pair<uint16_t, int32_t>{static_cast<uint16_t>(mode), number});
  });
}

bool NewAccountView::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the ID box trims the ID; its own context menu is no leaving.
  if (watched == id_ && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    model_.IdFocusLost();
    // The box is rewritten only when trimming changed the ID; setText emits no textEdited.
    if (S(id_->text()) != model_.id()) id_->setText(Q(model_.id()));
  }
  return QDialog::eventFilter(watched, event);
}

void NewAccountView::accept() {
  // A refusal is shown as a modal message, and the dialog stays open for another try.
  if (const std::optional<dialogs::DialogMessage> refusal = model_.Ok()) {
    ShowDialogMessage(this, *refusal, look_);
    return;
  }
  QDialog::accept();
}

}  // namespace kex::keyledger::qt
