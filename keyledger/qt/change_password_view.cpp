/*
 * Builds the Change Password dialog as a thin view over ChangePasswordModel. Each edit box and
 * check box forwards its value to the model; handlers whose input can change which boxes are
 * enabled, the meter's grade or OK then call ShowModel, which copies that state back into the
 * widgets. accept runs the model's OK step and closes only when the model says so, showing any
 * refusal in the language look taken at construction. The remote-state icon and its tip are read
 * once, when the dialog is built.
 */
#include "keyledger/qt/change_password_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "keyledger/qt/onscreen_keyboard.h"
#include "keyledger/qt/strength_meter.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

// The server's state: a green light when online, a grey one when offline.
QPixmap ServerStateIcon(bool online) {
  // A transparent 20 x 20 pixmap with a 14-pixel circle inset by 3 pixels, so the outline isn't
  // clipped.
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(70, 70, 70));
  p.setBrush(online ? QColor(40, 190, 60) : QColor(150, 150, 150));
  p.drawEllipse(QRectF(3, 3, 14, 14));
  return pixmap;
}

}  // namespace

ChangePasswordView::ChangePasswordView(dialogs::ChangePasswordModel& model, dialogs::DialogServices& services,
                                       QWidget* parent)
    : QDialog(parent), model_(model), look_(services.Look()) {
  setObjectName("changePasswordDialog");
  setWindowTitle(Q(model_.Caption()));

  // The ID box starts with the model's ID; both password boxes hide what is typed.
  auto* id = NewEdit(this, "id", dialogs::kIdLimit, /*hidden=*/false);
  id->setText(Q(model_.id()));
  auto* password = NewEdit(this, "password", dialogs::kPasswordLimit, /*hidden=*/true);
  auto* account = new QGridLayout();
  account->addWidget(new QLabel(TextOf(services, "ID", "ID :"), this), 0, 0);
  account->addWidget(id, 0, 1);
  account->addWidget(new QLabel(TextOf(services, "Password", "Password :"), this), 1, 0);
  account->addWidget(password, 1, 1);
  account->setColumnStretch(1, 1);

  auto* password_group = new QGroupBox(this);
  auto* change_password = new QCheckBox(TextOf(services, "New_Password", "New Password "), password_group);
  change_password->setObjectName("newPasswordCheck");
  new_password_label_ = new QLabel(TextOf(services, "New_Password2", "New Password :"), password_group);
  new_password_label_->setObjectName("newPasswordLabel");
  new_password_ = NewEdit(password_group, "newPassword", dialogs::kPasswordLimit, /*hidden=*/true);
  meter_ = new StrengthMeter(password_group);
  confirmation_label_ = new QLabel(TextOf(services, "Confirmation", "Confirmation :"), password_group);
  confirmation_label_->setObjectName("confirmationLabel");
  confirmation_ = NewEdit(password_group, "confirmation", dialogs::kPasswordLimit, /*hidden=*/true);
  // The meter lies between the new password and its confirmation, as wide
  // as the password box, 3 pixels from each.
  auto* passwords = new QGridLayout(password_group);
  // The 3-pixel vertical spacing places the meter 3 pixels from the new password and from the
  // confirmation.
  passwords->setVerticalSpacing(3);
  passwords->addWidget(change_password, 0, 0, 1, 2);
  passwords->addWidget(new_password_label_, 1, 0);
  passwords->addWidget(new_password_, 1, 1);
  passwords->addWidget(meter_, 2, 1);
  passwords->addWidget(confirmation_label_, 3, 0);
  passwords->addWidget(confirmation_, 3, 1);
  passwords->setColumnStretch(1, 1);

  auto* hint_group = new QGroupBox(this);
  auto* change_hint = new QCheckBox(TextOf(services, "New_Hint", "New Hint"), hint_group);
  change_hint->setObjectName("newHintCheck");
  new_hint_ = NewEdit(hint_group, "newHint", dialogs::kHintLimit, /*hidden=*/false);
  auto* hints = new QVBoxLayout(hint_group);
  hints->addWidget(change_hint);
  hints->addWidget(new_hint_);

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(TextOf(services, "OK", "OK"), QDialogButtonBox::AcceptRole);
  ok_->setObjectName("ok");
  ok_->setDefault(true);
  QPushButton* cancel = buttons->addButton(TextOf(services, "Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  auto* remote = new QLabel(this);
  remote->setObjectName("remoteState");
  // State, tip and visibility are set only here, so a later change of the server's state does not
  // reach the dialog.
  remote->setPixmap(ServerStateIcon(model_.server_online()));
  remote->setToolTip(Q(model_.RemoteTip()));
  remote->setVisible(model_.remote());
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(new OnScreenKeyboardButton(this));
  bottom->addStretch(1);
  bottom->addWidget(buttons);
  bottom->addWidget(remote);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(account);
  layout->addWidget(password_group);
  layout->addWidget(hint_group);
  layout->addLayout(bottom);
  ApplyLook(*this, look_);

  // The ID refreshes the view because the model's enabled state may depend on it; the current
  // password, confirmation and hint handlers below don't refresh.
  connect(id, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.set_id(S(t));
    ShowModel();
  });
  connect(password, &QLineEdit::textEdited, this, [this](const QString& t) { model_.set_current_password(S(t)); });
  // Refreshing after each keystroke keeps the meter's grade in step with the new password.
  connect(new_password_, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.set_new_password(S(t));
    ShowModel();
  });
  connect(confirmation_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.set_confirmation(S(t)); });
  connect(new_hint_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.set_new_hint(S(t)); });
  // Ticking or clearing a box changes which boxes and OK are enabled, so both check boxes refresh.
  connect(change_password, &QCheckBox::toggled, this, [this](bool on) {
    model_.set_change_password(on);
    ShowModel();
  });
  connect(change_hint, &QCheckBox::toggled, this, [this](bool on) {
    model_.set_change_hint(on);
    ShowModel();
  });
  // Routing accepted through the overridden accept makes OK go through the model instead of
  // closing at once.
  connect(buttons, &QDialogButtonBox::accepted, this, &ChangePasswordView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ChangePasswordView::reject);
  // The first refresh makes the initial widgets match the model: with neither box ticked, the
  // boxes and OK start disabled.
  ShowModel();
}

void ChangePasswordView::ShowModel() {
  // The label, box, meter, confirmation label and confirmation are switched together by one model
  // flag.
  const bool passwords = model_.password_boxes_enabled();
  for (QWidget* w : std::initializer_list<QWidget*>{new_password_label_, new_password_, meter_, confirmation_label_,
                                                    confirmation_}) {
    w->setEnabled(passwords);
  }
  new_hint_->setEnabled(model_.hint_box_enabled());
  // Writes back only when the model's hint differs, as when clearing New Hint empties it; setText
  // doesn't emit textEdited, so this starts no loop, and skipping equal text leaves the cursor
  // alone while typing.
  if (Q(model_.new_hint()) != new_hint_->text()) new_hint_->setText(Q(model_.new_hint()));
  meter_->SetGrade(model_.grade());
  ok_->setEnabled(model_.ok_enabled());
}

void ChangePasswordView::accept() {
  // An OK step carries either a refusal message or whether to close.
  const dialogs::ChangePasswordModel::OkStep step = model_.Ok();
  if (step.refusal) {
    ShowDialogMessage(this, *step.refusal, look_);
    return;
  }
  // With no refusal and no close the dialog simply stays open.
  if (step.close) QDialog::accept();
}

}  // namespace kex::keyledger::qt
