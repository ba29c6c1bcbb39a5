#include "common/qtui/language_ui.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace kex::qtui {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont ToQFont(const language::LanguageFont& font) {
  QFont out(ToQString(font.face));
  out.setStyleHint(QFont::SansSerif);
  if (font.height != 0) out.setPixelSize(std::abs(font.height));
  if (font.weight > 0) out.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
  return out;
}

void ApplyLanguage(QWidget& window, const language::LanguageFont& font, bool right_to_left) {
  window.setFont(ToQFont(font));
  window.setLayoutDirection(right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
}

void ApplyLanguage(QWidget& window, const language::CLanguage& language) {
  ApplyLanguage(window, language.font(), language.IsRightToLeft());
}

bool SetWidgetText(QWidget& widget, const language::TextLookup& lookup, const language::UiText& def) {
  const QString text = ToQString(language::Text(lookup, def));
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
    label->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
    edit->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
    group->setTitle(text);
  } else if (widget.isWindow()) {
    widget.setWindowTitle(text);
  } else {
    return false;
  }
  return true;
}

}  // namespace kex::qtui
