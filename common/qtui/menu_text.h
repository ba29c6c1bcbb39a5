// Menu and file-dialog texts in the form the language tables keep them, made
// into what Qt wants.
//
// Thread-safety: pure functions, except ApplyMenuText (GUI thread).
#pragma once

#include <QKeySequence>
#include <QString>
#include <string_view>

class QAction;

namespace kex::qtui {

struct MenuText {
  QString text;           // with its '&' mnemonic, without the shortcut part
  QKeySequence shortcut;  // empty when the text names none
};

// Splits a menu text "&Open...\tCtrl+O" at its tab: the part before it
// (trailing blanks dropped) is the item's text, the part after it its
// shortcut ("Ctrl+O", "F5", "Ctrl+Shift+S"). Without a tab the whole text is
// the item's text.
MenuText SplitMenuText(std::string_view menu_text);

// Sets `action`'s text and shortcut from a menu text.
void ApplyMenuText(QAction& action, std::string_view menu_text);

// A file-dialog filter "Name|patterns|Name|patterns||" as a Qt filter
// "Name (patterns);;Name (patterns)". Patterns separated by ';' are
// separated by blanks, "*.*" becomes "*", and a name that already ends in
// "(...)" loses that part so the patterns are not shown twice. An unpaired
// trailing name is dropped.
QString QtFileFilter(std::string_view filter);

}  // namespace kex::qtui
