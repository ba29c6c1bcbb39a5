/*
 * Implements the privilege label that explains itself. Hovering underlines and recolours it, and a
 * left press and release inside it shows the model's explanation in a pop-up. When the model has a
 * second explanation, a single-shot timer shows it later while the wait cursor is up. The model
 * keeps the hover state and the texts; pressed_ tracks a press that began on an active label, and
 * waiting_ pairs each override-cursor push with one restore.
 */
#include "keyledger/qt/explanation_label.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

// The hover colour (0xFF0000 as a COLORREF).
const QColor kHoverColour(0, 0, 255);
const QMargins kPopupMargins(5, 5, 10, 10);

}  // namespace

ExplanationLabelWidget::ExplanationLabelWidget(dialogs::ExplanationLabel model, QWidget* parent)
    : QLabel(parent), model_(std::move(model)), second_timer_(new QTimer(this)) {
  if (model_.active()) setCursor(Qt::PointingHandCursor);
  second_timer_->setObjectName("secondTimer");
  second_timer_->setSingleShot(true);
  // The model's delay is converted to whole milliseconds because QTimer takes an int interval.
  second_timer_->setInterval(static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(dialogs::ExplanationLabel::kSecondDelay).count()));
  connect(second_timer_, &QTimer::timeout, this, [this] { ShowSecond(); });
}

// Destroying the label during the wait still pops the override cursor it pushed.
ExplanationLabelWidget::~ExplanationLabelWidget() { RestoreCursor(); }

void ExplanationLabelWidget::SetHover(bool on) {
  if (!model_.active()) return;  // a plain label keeps its look
  model_.set_hover(on);
  QFont f = font();
  f.setUnderline(model_.hover());
  setFont(f);
  QPalette p = palette();
  const QWidget* page = parentWidget();
  p.setColor(QPalette::WindowText,
             model_.hover() ? kHoverColour : (page != nullptr ? page->palette() : QPalette()).color(QPalette::WindowText));
  setPalette(p);
}

void ExplanationLabelWidget::enterEvent(QEnterEvent* event) {
  SetHover(true);
  QLabel::enterEvent(event);
}

void ExplanationLabelWidget::leaveEvent(QEvent* event) {
  SetHover(false);
  QLabel::leaveEvent(event);
}

void ExplanationLabelWidget::mousePressEvent(QMouseEvent* event) {
  pressed_ = model_.active() && event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void ExplanationLabelWidget::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left release inside the label, after a left press on an active label, counts as a
  // click; dragging out before releasing cancels it.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (!click) return;
  Show(model_.Clicked());
  if (model_.Second()) {
    // The cursor is pushed once per wait; a click during the wait only restarts the timer, so
    // RestoreCursor's single pop still balances it.
    if (!waiting_) QApplication::setOverrideCursor(Qt::WaitCursor);
    waiting_ = true;
    second_timer_->start();
  }
}

void ExplanationLabelWidget::ShowSecond() {
  // Stopping covers direct calls, such as a test showing the second text before the timer fires.
  second_timer_->stop();
  RestoreCursor();
  if (const std::optional<std::string> second = model_.Second()) Show(*second);
}

void ExplanationLabelWidget::Show(const std::string& text) {
  // One pop-up at a time, as the help viewer shows them.
  if (popup_) popup_->close();
  // The pop-up's corner is placed 5 pixels right of and below the label's bottom-right corner, in
  // screen coordinates.
  popup_ = ShowTextPopup(this, Q(text), mapToGlobal(QPoint(width() + 5, height() + 5)), kPopupMargins);
}

void ExplanationLabelWidget::RestoreCursor() {
  if (!waiting_) return;
  waiting_ = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace kex::keyledger::qt
