// What the account dialogs' views share: the language's look on a window,
// the models' message boxes, the texts by language key, the ID and password
// boxes, the count-down row and the pale-yellow text pop-up.
//
// Thread-safety: everything here runs on the GUI thread only (Q and S are
// pure). Widgets returned are owned by their Qt parent.
#pragma once

#include <QMargins>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/dialog_text.h"

class QComboBox;
class QEvent;
class QObject;
class QLabel;
class QLineEdit;
class QPoint;
class QTimer;
class QWidget;

class QDialog;
class QDialogButtonBox;

namespace kex::keyledger::qt {

// UTF-8 text to and from Qt.
QString Q(std::string_view text);
std::string S(const QString& text);

// The language's look on a window: its font face and point size when the
// language names a face (otherwise the desktop's font stays), and the
// mirrored layout (Qt::RightToLeft) when it is written right to left; left
// to right otherwise, so applying another look undoes the previous one.
void ApplyLook(QWidget& w, const dialogs::LanguageLook& look);

// A model's message as a modal QMessageBox owned by `parent` (may be null):
// its text, title (the parent's title when empty), icon and buttons;
// right-aligned, right-to-left text in a right-to-left language. True when
// the user chose OK or Yes.
bool ShowDialogMessage(QWidget* parent, const dialogs::DialogMessage& m, const dialogs::LanguageLook& look);

// While one exists, ShowDialogMessage shows nothing and returns the
// answer's result instead: for tests and scripted runs. One at a time; GUI
// thread only.
class ScopedMessageAnswer {
 public:
  using Answer = std::function<bool(QWidget* parent, const dialogs::DialogMessage& m)>;
  explicit ScopedMessageAnswer(Answer answer);
  ~ScopedMessageAnswer();
  ScopedMessageAnswer(const ScopedMessageAnswer&) = delete;
  ScopedMessageAnswer& operator=(const ScopedMessageAnswer&) = delete;
};

// The services' language lookup, and one key's text with the dialog's own
// fallback when the table has none.
dialogs::TextLookup LookupOf(dialogs::DialogServices& services);
QString TextOf(dialogs::DialogServices& services, std::string_view key, std::string_view fallback);

// OK ("ok", the default button) and Cancel ("cancel") in the language's
// texts, wired to the dialog's accept() and reject(). Owned by `dialog`.
QDialogButtonBox* NewOkCancelBox(QDialog& dialog, dialogs::DialogServices& services);

// The editable ID list of the Login and confirmation dialogs: 32 characters,
// no completion and no insertion of typed IDs into the list.
QComboBox* NewIdCombo(QWidget* parent, const char* object_name);
// Refills the list with `ids` and shows `text` in the edit part, without
// selecting an entry.
void FillIdCombo(QComboBox& combo, const std::vector<std::string>& ids, const std::string& text);
// A line edit limited to `limit` characters, password echo when `hidden`.
QLineEdit* NewEdit(QWidget* parent, const char* object_name, std::size_t limit, bool hidden);

// The count-down row's "Count Down:" ("countdownLabel") and seconds
// ("countdown"), hidden, keeping their place when hidden.
std::pair<QLabel*, QLabel*> NewCountdownRow(QWidget* parent);
// The count-down row: shown with the seconds left while a count-down runs,
// hidden (keeping its place) otherwise. Its 1-second timer is started afresh
// when a count-down starts and stopped when it ends, so the first second is
// a whole one.
void ShowCountdown(QLabel& caption, QLabel& number, QTimer& timer, bool running, int remaining);

// Which watched field has the focus, for the dialogs whose count-down rules
// count focus changes. Qt may tell a field twice that it got the focus (a
// dialog sends its focus widget a focus event when shown, and the window's
// activation sends another) and tells a list box when its own drop-down
// opens and closes; only a real change counts.
class FocusTracker {
 public:
  // True when `event` is the focus entering `watched` anew.
  bool Entered(QObject* watched, QEvent* event);
  void Reset() { focused_ = nullptr; }

 private:
  QObject* focused_ = nullptr;  // compared only
};

// Shows `text` in a pale-yellow pop-up window at `global_pos` (the help
// viewer's text pop-up of the dialogs); a click anywhere closes it. An empty
// text shows nothing (null). The pop-up is owned by `owner` and deletes
// itself when closed.
QWidget* ShowTextPopup(QWidget* owner, const QString& text, const QPoint& global_pos, const QMargins& margins = {});

// A language text with the two-character sequences "\r\n" written as
// backslash-r-backslash-n (and real line ends) as line breaks.
QString WithLineBreaks(QString text);

}  // namespace kex::keyledger::qt
