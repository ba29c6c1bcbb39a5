/*
 * Builds the Login dialog's widgets and wires each user action and timer tick to LoginModel,
 * redrawing the count-down row from the model after every change. Each show that is not
 * spontaneous begins a run through BeginRun. A run restarts the model, refills the boxes with
 * loading_ set so that the fill is not reported back as typing, and starts the timers. Every way
 * the dialog can close goes through End, which turns the model's DialogEnd into QDialog::accept or
 * reject. done stops all three timers, however the dialog closed.
 */
#include "keyledger/qt/login_view.h"

#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

#include "keyledger/qt/banner.h"
#include "keyledger/qt/keypad_filter.h"
#include "keyledger/qt/onscreen_keyboard.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

using dialogs::DialogEnd;

namespace {
// The count-down and idle timers tick once a second.
constexpr int kSecondMs = 1000;
// How often the external cancel signal is checked.
constexpr int kCancelPollMs = 100;

// Used when the text service has no entry for the mail help. It goes through WithLineBreaks the
// same way a looked-up text does.
constexpr char kMailHelpFallback[] =
    "Send Password mails passwords through the surveillance application.\\r\\n"
    "With an ID typed, that account's password goes to its e-mail addresses;\\r\\n"
    "without one, every Supervisor's password goes to theirs.";
}  // namespace

LoginView::LoginView(dialogs::LoginModel& model, dialogs::DialogServices& services, QWidget* parent)
    : QDialog(parent), model_(model), services_(services), look_(services.Look()) {
  setObjectName("login");
  setWindowTitle(Q(model_.Caption()));

  auto* frame = new QGroupBox(this);
  id_ = NewIdCombo(frame, "id");
  password_ = NewEdit(frame, "password", dialogs::kPasswordLimit, /*hidden=*/true);
  auto* mail_help = new QToolButton(frame);
  mail_help->setObjectName("mailHelp");
  mail_help->setText("?");
  mail_help->setFocusPolicy(Qt::NoFocus);
  auto* keyboard = new OnScreenKeyboardButton(frame);

  auto* forgot = new QPushButton(TextOf(services_, "IDC_PASS_LG_FORGET", "Forgot Password"), frame);
  forgot->setObjectName("forgot");
  auto* change = new QPushButton(TextOf(services_, "IDC_PASS_LG_CHANGE_PW", "Change Password"), frame);
  change->setObjectName("changePassword");
  send_ = new QPushButton(TextOf(services_, "IDC_BTN_SEND_EMAIL", "Send Password"), frame);
  send_->setObjectName("send");
  // None of the three becomes the default on focus, so Enter goes to OK, made the default below.
  for (QPushButton* b : {forgot, change, send_}) b->setAutoDefault(false);

  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel(TextOf(services_, "ID", "ID :"), frame), 0, 0);
  grid->addWidget(id_, 0, 1);
  grid->addWidget(mail_help, 0, 2);
  grid->addWidget(new QLabel(TextOf(services_, "Password", "Password :"), frame), 1, 0);
  grid->addWidget(password_, 1, 1);
  grid->addWidget(keyboard, 1, 2);
  auto* actions = new QHBoxLayout();
  actions->addWidget(forgot);
  actions->addWidget(change);
  actions->addWidget(send_);
  // The action buttons share one row that spans all three grid columns.
  grid->addLayout(actions, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  // NewCountdownRow returns the caption label and the value label, which Refresh later shows or
  // hides.
  std::tie(countdown_caption_, countdown_) = NewCountdownRow(this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(TextOf(services_, "OK", "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(TextOf(services_, "Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(countdown_caption_);
  bottom->addWidget(countdown_);
  bottom->addStretch(1);
  bottom->addWidget(buttons);

  auto* body = new QVBoxLayout();
  body->setContentsMargins(10, 6, 10, 10);
  body->addWidget(frame);
  body->addLayout(bottom);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new Banner(windowTitle(), this));
  layout->addLayout(body);
  // The dialog's size follows its layout and cannot be changed by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(id_, password_);
  ApplyLook(*this, look_);

  // This view's filter reports focus entries on both boxes to the model. Qt runs the filter
  // installed last first, so KeypadFilter, added below, sees keys before this one.
  id_->installEventFilter(this);
  password_->installEventFilter(this);
  // The filter is the dialog's Qt child and is freed with it.
  new KeypadFilter(*this, {{id_, dialogs::FieldKind::kList}, {password_, dialogs::FieldKind::kDigits}});

  // textEdited fires only on user edits. currentIndexChanged also fires when the list is filled,
  // which is why both handlers check loading_.
  connect(id_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    if (loading_) return;
    model_.IdEdited(S(text));
    Refresh();
  });
  connect(id_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Index -1 means the list was cleared, not that a choice was made.
    if (loading_ || index < 0) return;
    model_.IdSelected(S(id_->itemText(index)));
    Refresh();
  });
  connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (loading_) return;
    model_.PasswordEdited(S(text));
    Refresh();
  });
  connect(forgot, &QPushButton::clicked, this, [this] { Forgot(); });
  connect(send_, &QPushButton::clicked, this, [this] { SendPassword(); });
  connect(mail_help, &QToolButton::clicked, this, [this] { ShowMailHelp(); });
  // Both go through the overridden accept and reject, so the model decides whether the dialog
  // closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &LoginView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &LoginView::reject);

  countdown_timer_.setInterval(kSecondMs);
  idle_timer_.setInterval(kSecondMs);
  cancel_timer_.setInterval(kCancelPollMs);
  connect(&countdown_timer_, &QTimer::timeout, this, [this] { CountdownTick(); });
  connect(&idle_timer_, &QTimer::timeout, this, [this] { IdleTick(); });
  connect(&cancel_timer_, &QTimer::timeout, this, [this] { CancelPoll(); });
}

void LoginView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window system's own show (a restore) is no new run.
  if (!event->spontaneous()) BeginRun();
}

void LoginView::BeginRun() {
  model_.Start();
  services_.ResetLoginCancel();
  loading_ = true;
  // With loading_ set, the index changes from filling the list do not reach IdSelected.
  FillIdCombo(*id_, model_.ids(), model_.id());
  password_->setText(Q(model_.password()));
  loading_ = false;
  // Clearing the tracker makes the next focus entry count as new in this run.
  focus_.Reset();
  // Checked again on every run, since mail may come or go between attempts.
  send_->setEnabled(services_.MailAvailable());
  // The focus the dialog gives itself reaches the model as the ID box's
  // focus, which does not stop the count-down just started.
  id_->setFocus(Qt::OtherFocusReason);
  // Refresh, run below, hands the timer to ShowCountdown together with the model's count-down
  // state.
  countdown_timer_.stop();
  idle_timer_.start();
  cancel_timer_.start();
  Refresh();
  raise();
  activateWindow();
}

void LoginView::Refresh() {
  ShowCountdown(*countdown_caption_, *countdown_, countdown_timer_, model_.countdown_shown(), model_.countdown_value());
}

bool LoginView::eventFilter(QObject* watched, QEvent* event) {
  // FocusTracker decides whether the event is a focus entry on a watched box; the event is never
  // consumed here.
  if (focus_.Entered(watched, event)) {
    if (watched == id_) model_.IdFocused();
    if (watched == password_) model_.PasswordFocused();
    Refresh();
  }
  return QDialog::eventFilter(watched, event);
}

void LoginView::mousePressEvent(QMouseEvent* event) {
  // Only left clicks on the dialog itself count as activity for the model; the event still reaches
  // QDialog.
  if (event->button() == Qt::LeftButton) {
    model_.DialogClicked();
    Refresh();
  }
  QDialog::mousePressEvent(event);
}

void LoginView::CountdownTick() {
  // The model both counts down and says whether the run ends; the tests show three ticks from 3
  // closing it as Rejected.
  const DialogEnd end = model_.CountdownTick();
  Refresh();
  End(end);
}

void LoginView::IdleTick() {
  model_.IdleTick();
  Refresh();
}

// The poll passes the services' cancel flag to the model, which decides whether the run ends.
void LoginView::CancelPoll() { End(model_.CancelPoll(services_.LoginCancelSignalled())); }

void LoginView::Forgot() {
  // The hint lookup is passed in as a callback, so the model chooses which ID to ask for.
  const dialogs::DialogMessage m = model_.Forgot([this](const std::string& id) { return services_.Hint(id); });
  Refresh();
  // The message is modal. The model learns it closed only after it returns, and timers keep firing
  // meanwhile.
  ShowDialogMessage(this, m, look_);
  model_.MessageClosed();
  // start() on a running timer restarts it. The check keeps a dialog closed during the message
  // from starting it again.
  if (isVisible()) idle_timer_.start();  // the idle watch starts afresh
  Refresh();
}

void LoginView::SendPassword() {
  if (!services_.MailAvailable()) return;
  // All records go out in one SendMail call, and no call is made when the model selects none.
  const std::vector<dialogs::MailRecord> records = model_.SendPassword(services_.MailEntries());
  if (!records.empty()) services_.SendMail(records);
}

void LoginView::ShowMailHelp() {
  const QString text = WithLineBreaks(TextOf(services_, "IDS_X84_MAIL_MSG2", kMailHelpFallback));
  ShowTextPopup(this, text, QCursor::pos());
}

void LoginView::accept() { End(model_.Ok()); }

void LoginView::reject() { End(model_.Cancel()); }

// Any other DialogEnd leaves the dialog open.
void LoginView::End(DialogEnd end) {
  if (end == DialogEnd::kOk) QDialog::accept();
  if (end == DialogEnd::kCancel) QDialog::reject();
}

void LoginView::done(int result) {
  // done is where accept, reject and End all finish, so the timers stop whichever way the run
  // closed.
  countdown_timer_.stop();
  idle_timer_.stop();
  cancel_timer_.stop();
  QDialog::done(result);
}

}  // namespace kex::keyledger::qt
