// The privilege confirmation dialog: a banner, the prompt with the caller's
// text, one or two ID/password pairs (the second hidden, and the dialog
// shorter, in single mode), the on-screen keyboard, the count-down row and
// OK/Cancel. Every rule is ConfirmModel's; the view forwards what the user
// did and its timers' ticks.
//
// Like the Login dialog it is exec()'d once per attempt: each showing starts
// a run (model Start(), the ID lists refilled, the count-down and idle
// timers started). Accepted means OK: the model holds the IDs and passwords.
// The count-down reaching 0 closes it as Rejected.
//
// Object names: "banner", "prompt", "text", "id", "password", "id2",
// "password2", "keyboard", "countdownLabel", "countdown", "ok", "cancel".
//
// Ownership: `model` and `services` must outlive the view. Thread-safety:
// GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>

#include "keyledger/dialogs/confirm_model.h"
#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/qt/view_support.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kex::keyledger::qt {

class ConfirmView final : public QDialog {
  Q_OBJECT

 public:
  ConfirmView(dialogs::ConfirmModel& model, dialogs::DialogServices& services, QWidget* parent = nullptr);

  void accept() override;
  void reject() override;
  void done(int result) override;

  // The timers' slots: public so that tests drive them without waiting.
  void CountdownTick();
  void IdleTick();

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Pair {
    QComboBox* id = nullptr;
    QLineEdit* password = nullptr;
  };
  void BeginRun();
  void Refresh();
  void End(dialogs::DialogEnd end);

  dialogs::ConfirmModel& model_;
  bool loading_ = false;  // the view is filling the boxes itself
  FocusTracker focus_;
  Pair pairs_[2];
  QLabel* countdown_caption_ = nullptr;
  QLabel* countdown_ = nullptr;
  QTimer countdown_timer_;
  QTimer idle_timer_;
};

}  // namespace kex::keyledger::qt
