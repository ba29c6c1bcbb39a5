/*
 * Shows a message with OK and Cancel as the message asks, and closes itself as Accepted through a
 * single-shot child timer. The constructor only wires the widgets and timer; showEvent starts the
 * countdown, and the finished signal stops it, so the timer runs only between a show and the first
 * close.
 */
#include "keyledger/qt/timed_message_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

TimedMessageView::TimedMessageView(const dialogs::TimedMessage& m, QWidget* parent)
    : QDialog(parent), seconds_(m.seconds), close_timer_(new QTimer(this)) {
  setObjectName("timedMessage");
  setWindowTitle(Q(m.caption));
  auto* text = new QLabel(Q(m.text), this);
  text->setObjectName("text");
  text->setWordWrap(true);
  text->setMinimumWidth(240);
  // Plain buttons: a button box would show a button the message hides.
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  ok->setVisible(m.show_ok);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName("cancel");
  cancel->setVisible(m.show_cancel);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(buttons);
  // The fixed size follows the layout, so hidden buttons leave no empty room.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  close_timer_->setObjectName("closeTimer");
  close_timer_->setSingleShot(true);
  connect(close_timer_, &QTimer::timeout, this, &QDialog::accept);
  // Without this stop, a dialog already closed by OK or Cancel could be accepted again when the
  // timer fires.
  connect(this, &QDialog::finished, close_timer_, &QTimer::stop);
}

void TimedMessageView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, not from the program; they neither restart the
  // countdown nor raise the window.
  if (event->spontaneous()) return;
  // For example, 5 seconds start a 5000 ms timer; 0 or less start none, so the dialog then waits
  // for a button.
  if (seconds_ > 0) close_timer_->start(seconds_ * 1000);
  raise();
  activateWindow();
}

}  // namespace kex::keyledger::qt
