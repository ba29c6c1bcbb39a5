// The timed message window: the message, OK and Cancel as asked, raised to
// the front when shown; it closes by itself as Accepted (as OK would) after
// the message's seconds (never with 0).
//
// Object names: "text", "ok", "cancel"; its timer (a child) "closeTimer".
//
// Thread-safety: GUI thread only. The view copies the message.
#pragma once

#include <QDialog>
#include <QTimer>

#include "keyledger/dialogs/small_dialogs.h"

namespace kex::keyledger::qt {

class TimedMessageView final : public QDialog {
  Q_OBJECT

 public:
  explicit TimedMessageView(const dialogs::TimedMessage& m, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int seconds_;
  QTimer* close_timer_;
};

}  // namespace kex::keyledger::qt
