/*
 * Paints the dialog banner: a widget of fixed 56-pixel height that stretches in width, filled with
 * a horizontal blue gradient, with a gold key drawn at the leading edge and the title in enlarged
 * bold white text after it. In a right-to-left layout the key is mirrored to the right edge and
 * the text area and alignment flip with it.
 */
#include "keyledger/qt/banner.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace kex::keyledger::qt {
namespace {
constexpr int kHeight = 56;
}  // namespace

Banner::Banner(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
  setObjectName("banner");
  // A fixed vertical policy plus the minimum height keeps the band at kHeight while its width
  // follows the layout.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumHeight(kHeight);
}

QSize Banner::sizeHint() const { return {320, kHeight}; }

void Banner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = rect();
  QLinearGradient band(r.topLeft(), r.topRight());
  band.setColorAt(0.0, QColor(16, 42, 92));
  band.setColorAt(1.0, QColor(52, 112, 178));
  p.fillRect(r, band);

  // A key: a ring with a shaft and two teeth, at the leading side.
  const int cy = r.height() / 2;
  const int lead = 14;
  QPainterPath key;
  key.addEllipse(QPointF(lead + 9, cy), 8, 8);
  key.addEllipse(QPointF(lead + 9, cy), 3.5, 3.5);
  key.addRect(lead + 16, cy - 2, 22, 4);
  key.addRect(lead + 30, cy + 2, 3, 6);
  key.addRect(lead + 35, cy + 2, 3, 5);
  // Odd-even fill turns the inner circle into a hole, so the head reads as a ring.
  key.setFillRule(Qt::OddEvenFill);
  p.save();
  // Translating by the width and then scaling x by -1 maps x to width - x; save/restore keeps the
  // text below unmirrored.
  if (layoutDirection() == Qt::RightToLeft) {
    p.translate(r.width(), 0);
    p.scale(-1, 1);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(240, 200, 80));
  p.drawPath(key);
  p.restore();

  QFont font = this->font();
  font.setBold(true);
  // A font set in pixels reports a point size of -1, so its pixel size is scaled instead: 12 px
  // becomes 12 * 7 / 5 = 16.
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * 1.4);
  } else {
    font.setPixelSize(font.pixelSize() * 7 / 5);
  }
  p.setFont(font);
  p.setPen(Qt::white);
  // The key ends at lead + 38, so starting the text at lead + 52 leaves a gap; visualRect moves
  // this area to the other side in right-to-left layouts.
  const QRect text_area = r.adjusted(lead + 52, 0, -lead, 0);
  p.drawText(QStyle::visualRect(layoutDirection(), r, text_area),
             static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)), title_);
}

}  // namespace kex::keyledger::qt
