// What the console's dialog views share: the OK path of a dialog model (copy
// the controls into the model, run its check, show a refusal and focus the
// control it names, stay open), the texts of the language with their English
// fallbacks, the language's font and direction, and the small widgets every
// form uses.
//
// Ownership: a view refers to its model and to the context's language and
// message sink; all of them must outlive it. Widgets made here are owned by
// their Qt parent. Thread-safety: GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "common/language/ui_text.h"
#include "common/qtui/message_sink.h"
#include "gatekeep/console/console_ui.h"
#include "gatekeep/qt/dialog_context.h"

class QDialogButtonBox;
class QLineEdit;
class QPoint;
class QPushButton;

namespace kex::gatekeep::qt {

// UTF-8 text to and from Qt.
QString Q(std::string_view text);
std::string S(const QString& text);

// The message sink of `context`, or a Qt one it owns: captioned with the
// program title, right to left when the language is.
class ContextMessages {
 public:
  explicit ContextMessages(const DialogContext& context);
  qtui::MessageSink& sink() { return *sink_; }
  // Shows a console message (its icon, one OK button) over `parent`.
  void Show(QWidget* parent, const console::ConsoleMessage& message);

 private:
  std::unique_ptr<qtui::MessageSink> owned_;
  qtui::MessageSink* sink_;
};

// The text of `def` in the context's language (its English text otherwise).
QString TextOf(const DialogContext& context, const language::UiText& def);

// A line edit holding at most `max_chars` characters; password echo when
// `hidden`; digits only when `digits`.
// "OK" ("ok", the default button) and "Cancel" ("cancel") of `dialog` in the
// context's language; Cancel rejects the dialog (its own reject() when it
// overrides it). The caller connects `accepted`.
QDialogButtonBox* NewOkCancelButtons(QDialog& dialog, const DialogContext& context);

QLineEdit* NewEdit(QWidget* parent, const char* object_name, int max_chars, bool hidden = false,
                   bool digits = false);

// A note icon button: a small information icon that shows `text` in a
// pale-yellow pop-up 30 pixels below the mouse when clicked.
QPushButton* NewNoteButton(QWidget* parent, const char* object_name, const QString& text);

// Shows `text` in a pale-yellow pop-up window ("note_popup") at `global_pos`,
// in the owner's font at 9 points. A click anywhere closes it; it deletes
// itself when closed.
QWidget* ShowNotePopup(QWidget* owner, const QString& text, const QPoint& global_pos);

// A modal dialog over a console dialog model.
class ConsoleDialogView : public QDialog {
  Q_OBJECT

 public:
  // OK: TakeFields(), then the model's check. A refusal is shown with its
  // icon, the control it names gets the focus (its text selected) and the
  // dialog stays open; ShowCheckedFields() runs either way, so fields the
  // check changed (a trimmed name) show what the model holds.
  void accept() override;

 protected:
  ConsoleDialogView(console::ConsoleDialog& model, const DialogContext& context, QWidget* parent);

  // Copies what the controls hold into the model.
  virtual void TakeFields() = 0;
  virtual void ShowCheckedFields() {}

  // `widget` is the model's control number `id` (the check's focus).
  void NameControl(int id, QWidget* widget) { controls_[id] = widget; }
  QString Tr(const language::UiText& def) const { return TextOf(context_, def); }
  const DialogContext& context() const { return context_; }
  ContextMessages& messages() { return messages_; }
  // OK and Cancel ("ok", "cancel"), OK the default button.
  QDialogButtonBox* NewOkCancel();
  QPushButton* ok_button() const { return ok_; }
  // The language's font and direction on the dialog: call once its
  // controls exist.
  void ApplyContextLanguage();

 private:
  console::ConsoleDialog& model_;
  DialogContext context_;
  ContextMessages messages_;
  std::map<int, QWidget*> controls_;
  QPushButton* ok_ = nullptr;
};

}  // namespace kex::gatekeep::qt
