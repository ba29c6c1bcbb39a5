/*
 * Shows the Confirm dialog over ConfirmModel: a banner, the prompt, an optional text, two ID and
 * password pairs (the second shown only in dual mode), a countdown row, the on-screen keyboard and
 * OK/Cancel. Edits, selections, focus entries, left clicks and one-second timer ticks all go to
 * the model, and Refresh then shows the model's countdown. Each show from the program calls
 * BeginRun, which starts the model and reloads the widgets with loading_ set so the signals that
 * reload raises are ignored. OK, Cancel and the countdown all end through End, which closes only
 * on kOk or kCancel, and done stops both timers.
 */
#include "keyledger/qt/confirm_view.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

#include "keyledger/qt/banner.h"
#include "keyledger/qt/keypad_filter.h"
#include "keyledger/qt/onscreen_keyboard.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

using dialogs::DialogEnd;

ConfirmView::ConfirmView(dialogs::ConfirmModel& model, dialogs::DialogServices& services, QWidget* parent)
    : QDialog(parent), model_(model) {
  setObjectName("confirm");
  setWindowTitle(Q(model_.Caption()));

  auto* prompt = new QLabel(Q(model_.Prompt()), this);
  prompt->setObjectName("prompt");
  prompt->setWordWrap(true);
  auto* text = new QLabel(Q(model_.text()), this);
  text->setObjectName("text");
  text->setWordWrap(true);
  text->setVisible(!model_.text().empty());

  auto* frame = new QGroupBox(this);
  auto* grid = new QGridLayout(frame);
  const char* const id_names[2] = {"id", "id2"};
  const char* const password_names[2] = {"password", "password2"};
  KeypadFilter::Table keypad;
  // Both pairs are always built, so grid rows and tab order exist; in single mode the second pair
  // is hidden and gets no event filter, keypad entry or signal connections.
  for (int i = 0; i < 2; ++i) {
    Pair& pair = pairs_[i];
    pair.id = NewIdCombo(frame, id_names[i]);
    pair.password = NewEdit(frame, password_names[i], dialogs::kPasswordLimit, /*hidden=*/true);
    auto* id_label = new QLabel(TextOf(services, "ID", "ID :"), frame);
    auto* password_label = new QLabel(TextOf(services, "Password", "Password :"), frame);
    grid->addWidget(id_label, i * 2, 0);
    grid->addWidget(pair.id, i * 2, 1);
    grid->addWidget(password_label, i * 2 + 1, 0);
    grid->addWidget(pair.password, i * 2 + 1, 1);
    if (i == 1 && !model_.dual()) {
      for (QWidget* w : std::initializer_list<QWidget*>{id_label, password_label, pair.id, pair.password}) w->hide();
      continue;
    }
    // The filter lets eventFilter report when each box gains focus.
    pair.id->installEventFilter(this);
    pair.password->installEventFilter(this);
    // The keypad table lists only the shown pairs: IDs as lists, passwords as digits.
    keypad.push_back({pair.id, dialogs::FieldKind::kList});
    keypad.push_back({pair.password, dialogs::FieldKind::kDigits});
    connect(pair.id->lineEdit(), &QLineEdit::textEdited, this, [this, i](const QString& t) {
      // Set while BeginRun reloads the boxes, so reloading is not mistaken for the user's typing.
      if (loading_) return;
      model_.IdEdited(i, S(t));
      Refresh();
    });
    connect(pair.id, &QComboBox::currentIndexChanged, this, [this, i](int index) {
      // An index of -1 comes with an emptied combo and names no ID.
      if (loading_ || index < 0) return;
      model_.IdSelected(i, S(pairs_[i].id->itemText(index)));
      Refresh();
    });
    connect(pair.password, &QLineEdit::textEdited, this, [this, i](const QString& t) {
      if (loading_) return;
      model_.PasswordEdited(i, S(t));
      Refresh();
    });
  }
  grid->setColumnStretch(1, 1);
  // Tab order runs ID, password, ID2, password2; the hidden second pair is left out of focus.
  setTabOrder(pairs_[0].id, pairs_[0].password);
  setTabOrder(pairs_[0].password, pairs_[1].id);
  setTabOrder(pairs_[1].id, pairs_[1].password);

  std::tie(countdown_caption_, countdown_) = NewCountdownRow(this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(TextOf(services, "OK", "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(TextOf(services, "Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(new OnScreenKeyboardButton(this));
  bottom->addWidget(countdown_caption_);
  bottom->addWidget(countdown_);
  bottom->addStretch(1);
  bottom->addWidget(buttons);

  auto* body = new QVBoxLayout();
  body->setContentsMargins(10, 6, 10, 10);
  body->addWidget(prompt);
  body->addWidget(text);
  body->addWidget(frame);
  body->addLayout(bottom);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new Banner(windowTitle(), this));
  layout->addLayout(body);
  // The dialog takes the size of what it shows: shorter in single mode.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ApplyLook(*this, services.Look());

  // Made after every box exists, with the table built in the loop above.
  new KeypadFilter(*this, std::move(keypad));
  connect(buttons, &QDialogButtonBox::accepted, this, &ConfirmView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ConfirmView::reject);
  // Both timers tick once a second; the idle timer starts in BeginRun, and Refresh passes the
  // countdown timer to ShowCountdown.
  countdown_timer_.setInterval(1000);
  idle_timer_.setInterval(1000);
  connect(&countdown_timer_, &QTimer::timeout, this, [this] { CountdownTick(); });
  connect(&idle_timer_, &QTimer::timeout, this, [this] { IdleTick(); });
}

void ConfirmView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimised window;
  // only a show from the program starts a new run.
  if (!event->spontaneous()) BeginRun();
}

void ConfirmView::BeginRun() {
  // The model starts first, so the IDs and passwords loaded next belong to the new run.
  model_.Start();
  loading_ = true;
  for (int i = 0; i < 2; ++i) {
    FillIdCombo(*pairs_[i].id, model_.ids(), model_.id(i));
    pairs_[i].password->setText(Q(model_.password(i)));
  }
  loading_ = false;
  // Resetting the focus tracker lets the first focus entry of the new run count.
  focus_.Reset();
  pairs_[0].id->setFocus(Qt::OtherFocusReason);
  countdown_timer_.stop();
  idle_timer_.start();
  Refresh();
  // Raised and activated so the dialog comes in front of other windows.
  raise();
  activateWindow();
}

void ConfirmView::Refresh() {
  ShowCountdown(*countdown_caption_, *countdown_, countdown_timer_, model_.countdown_shown(), model_.countdown_value());
}

bool ConfirmView::eventFilter(QObject* watched, QEvent* event) {
  // Only focus entries reach the model, by pair index and box.
  if (focus_.Entered(watched, event)) {
    for (int i = 0; i < 2; ++i) {
      if (watched == pairs_[i].id) model_.IdFocused(i);
      if (watched == pairs_[i].password) model_.PasswordFocused(i);
    }
    Refresh();
  }
  // The base class decides, so the filter never consumes an event itself.
  return QDialog::eventFilter(watched, event);
}

void ConfirmView::mousePressEvent(QMouseEvent* event) {
  // Only left presses that reach the dialog itself count as a click on it.
  if (event->button() == Qt::LeftButton) {
    model_.DialogClicked();
    Refresh();
  }
  QDialog::mousePressEvent(event);
}

void ConfirmView::CountdownTick() {
  const DialogEnd end = model_.CountdownTick();
  Refresh();
  // The display refreshes first; End then closes only on kOk or kCancel.
  End(end);
}

void ConfirmView::IdleTick() {
  model_.IdleTick();
  Refresh();
}

// OK, and through reject Cancel and Escape, go to the model, which may return neither end and keep
// the dialog open.
void ConfirmView::accept() { End(model_.Ok()); }

void ConfirmView::reject() { End(model_.Cancel()); }

void ConfirmView::End(DialogEnd end) {
  if (end == DialogEnd::kOk) QDialog::accept();
  if (end == DialogEnd::kCancel) QDialog::reject();
}

// Every close, by accept, reject or the countdown, passes through done, so both timers stop and
// nothing ticks afterwards.
void ConfirmView::done(int result) {
  countdown_timer_.stop();
  idle_timer_.stop();
  QDialog::done(result);
}

}  // namespace kex::keyledger::qt
