#include "common/qtui/menu_text.h"

#include <QAction>
#include <QStringList>

#include "common/qtui/language_ui.h"

namespace kex::qtui {

MenuText SplitMenuText(std::string_view menu_text) {
  MenuText out;
  const std::size_t tab = menu_text.find('\t');
  std::string_view text = menu_text.substr(0, tab);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  out.text = ToQString(text);
  if (tab != std::string_view::npos) {
    out.shortcut = QKeySequence::fromString(ToQString(menu_text.substr(tab + 1)).trimmed(),
                                            QKeySequence::PortableText);
  }
  return out;
}

void ApplyMenuText(QAction& action, std::string_view menu_text) {
  MenuText parts = SplitMenuText(menu_text);
  action.setText(parts.text);
  action.setShortcut(parts.shortcut);
}

QString QtFileFilter(std::string_view filter) {
  const QStringList fields = ToQString(filter).split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
    QString name = fields[i].trimmed();
    const QString& patterns = fields[i + 1];
    if (name.isEmpty() && patterns.trimmed().isEmpty()) break;  // the closing "||"
    if (name.endsWith(QLatin1Char(')'))) {
      const qsizetype open = name.lastIndexOf(QLatin1Char('('));
      if (open >= 0) name = name.left(open).trimmed();
    }
    QStringList qt_patterns;
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString p = pattern.trimmed();
      if (p.isEmpty()) continue;
      qt_patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
    }
    if (qt_patterns.isEmpty()) qt_patterns << QStringLiteral("*");
    entries << name + QStringLiteral(" (") + qt_patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

}  // namespace kex::qtui
