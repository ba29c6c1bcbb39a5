/*
 * Draws a small keyboard icon and builds a tool button that looks up the on-screen keyboard
 * program once, when the button is made. A click starts that program as a detached process; when
 * none is found the button is hidden.
 */
#include "keyledger/qt/onscreen_keyboard.h"

#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>

namespace kex::keyledger::qt {
namespace {

// A small keyboard drawn for the button: a rounded body with three rows of
// keys.
QIcon KeyboardIcon() {
  // 24×24 pixels, transparent: a body at y 5.5 with 13 px height, two rows of five 2×2 keys on a 3
  // px pitch with the second row shifted one pixel right, and a 10 px space bar at y 14.
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(235, 235, 235));
  p.drawRoundedRect(QRectF(1.5, 5.5, 21, 13), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 60, 60));
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 5; ++col) p.drawRect(4 + col * 3 + row, 8 + row * 3, 2, 2);
  }
  p.drawRect(7, 14, 10, 2);
  return QIcon(pixmap);
}

}  // namespace

OnScreenKeyboardButton::OnScreenKeyboardButton(QWidget* parent)
    : QToolButton(parent), program_(QStandardPaths::findExecutable(QStringLiteral("onboard"))) {
  setObjectName("keyboard");
  setIcon(KeyboardIcon());
  setIconSize(QSize(24, 24));
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("On-screen keyboard"));
  // Hidden rather than disabled when no program was found.
  setHidden(program_.isEmpty());
  connect(this, &QToolButton::clicked, this, [this] { Start(); });
}

void OnScreenKeyboardButton::Start() {
  // The same empty check stops Start when the button is never shown; the result of startDetached
  // is not used.
  if (program_.isEmpty()) return;
  (void)QProcess::startDetached(program_, {});
}

}  // namespace kex::keyledger::qt
