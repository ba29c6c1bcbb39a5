// Puts a language on a Qt window: the language's font and writing direction,
// and the texts of its controls.
//
// Thread-safety: the functions touching widgets run on the GUI thread only;
// ToQFont and ToQString are pure.
#pragma once

#include <QFont>
#include <QString>
#include <string_view>

#include "common/language/language.h"
#include "common/language/language_font.h"
#include "common/language/ui_text.h"

class QWidget;

namespace kex::qtui {

// A UTF-8 text as a QString.
QString ToQString(std::string_view text);

// The Qt font of a language font: its face, a pixel size of the height's
// magnitude (-12 → 12 pixels; a height of 0 keeps Qt's default size) and
// its weight (300 light, 500 medium, ...). Faces missing on the machine fall
// back to a sans-serif face.
QFont ToQFont(const language::LanguageFont& font);

// Sets `font` on `window` (its children inherit it unless they set their
// own) and its layout direction: right to left when `right_to_left`, left to
// right otherwise, so applying another language undoes the previous one.
void ApplyLanguage(QWidget& window, const language::LanguageFont& font, bool right_to_left);

// The same with the font and direction of `language`.
void ApplyLanguage(QWidget& window, const language::CLanguage& language);

// Sets the text that `widget` shows to the text of `def`: the label of a
// button, label or line edit, the title of a group box, else (for a window)
// its window title. Returns false, changing nothing, for a widget that is
// none of these.
bool SetWidgetText(QWidget& widget, const language::TextLookup& lookup, const language::UiText& def);

}  // namespace kex::qtui
