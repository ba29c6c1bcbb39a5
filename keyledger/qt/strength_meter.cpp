#include "keyledger/qt/strength_meter.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "keyledger/dialogs/password_strength.h"

namespace kex::keyledger::qt {

StrengthMeter::StrengthMeter(QWidget* parent) : QWidget(parent) {
  setObjectName("meter");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumHeight(6);
}

QSize StrengthMeter::sizeHint() const { return {120, 8}; }

void StrengthMeter::SetGrade(int grade) {
  const int fill = dialogs::MeterFill(grade);
  if (fill == fill_) return;
  fill_ = fill;
  update();
}

void StrengthMeter::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void StrengthMeter::paintEvent(QPaintEvent*) {
  const dialogs::MeterPaint paint = dialogs::PaintMeter(fill_, isEnabled(), width());
  QPainter p(this);
  // The bar grows from the leading edge: from the right in a mirrored layout.
  if (layoutDirection() == Qt::RightToLeft) {
    p.translate(width(), 0);
    p.scale(-1, 1);
  }
  p.fillRect(rect(), QColor::fromRgba(paint.background));
  if (paint.bar_width <= 0) return;
  // A gradient needs some length; a meter a pixel wide shows the start.
  QLinearGradient gradient(0, 0, std::max(paint.gradient_end, 1), 0);
  gradient.setColorAt(0.0, QColor::fromRgba(paint.gradient_from));
  gradient.setColorAt(1.0, QColor::fromRgba(paint.gradient_to));
  gradient.setSpread(QGradient::RepeatSpread);
  p.fillRect(QRect(0, 0, paint.bar_width, height()), gradient);
}

}  // namespace kex::keyledger::qt
