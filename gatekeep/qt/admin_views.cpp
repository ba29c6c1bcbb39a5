/*
 * Qt views for the administrator's login and password-change dialogs. Each copies the model's
 * fields into hidden-echo line edits and registers each edit under the model's control id. Each
 * moves typed text back into the model in TakeFields. The login view also runs a one-second timer
 * whose ticks the model counts down, and typing restarts that count through Typed().
 */
#include "gatekeep/qt/admin_views.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "gatekeep/console/console_texts.h"
#include "gatekeep/qt/view_texts.h"

namespace kex::gatekeep::qt {

namespace {

// This is the password's maximum length; the tests show it is 32.
constexpr int kPasswordChars = static_cast<int>(console::kMaxAdminPasswordLength);

// The program title above the form, where the dialogs carry their banner.
QLabel* NewTitle(QWidget* parent, const QString& text) {
  auto* title = new QLabel(text, parent);
  title->setObjectName(QStringLiteral("program_title"));
  QFont font = title->font();
  font.setBold(true);
  // The title is 1.3 times the widget's default point size, in bold.
  font.setPointSizeF(font.pointSizeF() * 1.3);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  return title;
}

}  // namespace

// ---- AdminLoginView ----

AdminLoginView::AdminLoginView(console::AdminLoginDialog& model, const DialogContext& context, QWidget* parent)
    : ConsoleDialogView(model, context, parent), model_(model) {
  setObjectName(QStringLiteral("admin_login"));
  setWindowTitle(Tr(texts::kLoginGroup));

  auto* group = new QGroupBox(Tr(texts::kLoginGroup), this);
  // The `hidden` flag gives the edit password echo, as the login test checks.
  password_ = NewEdit(group, "password", kPasswordChars, /*hidden=*/true);
  password_->setText(Q(model_.password));
  // Ties the edit to the model's control id, under which refusals in the password-change test put
  // the focus.
  NameControl(console::AdminLoginDialog::kPasswordControl, password_);
  auto* form = new QFormLayout(group);
  form->addRow(Tr(texts::kPassword), password_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NewTitle(this, Tr(console::texts::kAppTitle)));
  layout->addWidget(group);
  layout->addWidget(NewOkCancel());
  setMinimumWidth(320);
  ApplyContextLanguage();

  // Every change of the field starts the count-down again.
  connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited fires only on the person's edits, not on the setText above, so filling the field
    // does not restart the count.
    model_.password = S(text);
    model_.Typed();
  });
  idle_timer_ = new QTimer(this);
  idle_timer_->setObjectName(QStringLiteral("idle_timer"));
  // One tick per 1000 ms is what the model's Tick() counts down in.
  idle_timer_->setInterval(1000);
  connect(idle_timer_, &QTimer::timeout, this, &AdminLoginView::OnIdleTick);
  idle_timer_->start();
  password_->setFocus();
}

void AdminLoginView::OnIdleTick() {
  if (model_.Tick()) {
    // Stopping first keeps any further tick from reaching the model or calling reject() on a
    // closed dialog.
    idle_timer_->stop();
    reject();
  }
}

// Copies the field's final text into the model, as the password-change view does for its three
// fields.
void AdminLoginView::TakeFields() { model_.password = S(password_->text()); }

// ---- AdminPasswordView ----

AdminPasswordView::AdminPasswordView(console::ChangePasswordDialog& model, const DialogContext& context,
                                     QWidget* parent)
    : ConsoleDialogView(model, context, parent), model_(model) {
  setObjectName(QStringLiteral("admin_password"));
  setWindowTitle(Tr(console::texts::kChangeAdminPassword));

  auto* group = new QGroupBox(Tr(console::texts::kChangeAdminPassword), this);
  old_ = NewEdit(group, "old_password", kPasswordChars, /*hidden=*/true);
  new_ = NewEdit(group, "new_password", kPasswordChars, /*hidden=*/true);
  confirmation_ = NewEdit(group, "confirmation", kPasswordChars, /*hidden=*/true);
  old_->setText(Q(model_.old_password));
  new_->setText(Q(model_.new_password));
  confirmation_->setText(Q(model_.confirmation));
  // Without a password in force there is nothing to type as the old one.
  old_->setEnabled(model_.old_enabled());
  // These ids let the model's refusals name the field to correct; the test sees the focus move to
  // "old_password" or "confirmation".
  NameControl(console::ChangePasswordDialog::kOldControl, old_);
  NameControl(console::ChangePasswordDialog::kNewControl, new_);
  NameControl(console::ChangePasswordDialog::kConfirmControl, confirmation_);
  auto* form = new QFormLayout(group);
  form->addRow(Tr(texts::kOldPassword), old_);
  form->addRow(Tr(texts::kNewPassword), new_);
  form->addRow(Tr(texts::kConfirmation), confirmation_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NewTitle(this, Tr(console::texts::kAppTitle)));
  layout->addWidget(group);
  layout->addWidget(NewOkCancel());
  setMinimumWidth(340);
  ApplyContextLanguage();
  (model_.old_enabled() ? old_ : new_)->setFocus();
}

// Reads all three fields, including a disabled old field, which keeps whatever text the model gave
// it.
void AdminPasswordView::TakeFields() {
  model_.old_password = S(old_->text());
  model_.new_password = S(new_->text());
  model_.confirmation = S(confirmation_->text());
}

}  // namespace kex::gatekeep::qt
