// The label of a privilege item that explains itself when clicked. Without
// an explanation it is a plain label. With one it shows the hand cursor,
// is drawn underlined in blue while the mouse is over it, and a click shows
// the explanation in a pale-yellow pop-up at its bottom-right corner (+5,
// +5); when the item has a second explanation, the wait cursor shows and the
// second one replaces the first 4 seconds later.
//
// Object name of the pop-ups "textPopup"; the delay's timer "secondTimer".
//
// Ownership: owned by its Qt parent; it owns its pop-ups. Thread-safety: GUI
// thread only.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "keyledger/dialogs/small_dialogs.h"

namespace kex::keyledger::qt {

class ExplanationLabelWidget final : public QLabel {
  Q_OBJECT

 public:
  explicit ExplanationLabelWidget(dialogs::ExplanationLabel model, QWidget* parent = nullptr);
  ~ExplanationLabelWidget() override;

  // The pop-up shown last (null when closed).
  QWidget* popup() const { return popup_; }
  // The delayed second explanation: the timer's slot, public so that tests
  // need not wait.
  void ShowSecond();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHover(bool on);
  void Show(const std::string& text);
  void RestoreCursor();

  dialogs::ExplanationLabel model_;
  bool pressed_ = false;
  bool waiting_ = false;  // the wait cursor is shown
  QPointer<QWidget> popup_;
  QTimer* second_timer_;
};

}  // namespace kex::keyledger::qt
