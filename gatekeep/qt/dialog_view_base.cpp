/*
 * Holds the helpers the console dialog views share and the OK path of ConsoleDialogView. accept
 * copies the controls into the model, runs its check and refreshes the fields. It then either
 * closes or shows the refusal and focuses the control the model names, looked up in the map
 * NameControl fills. Messages go to the context's sink, or to a Qt sink built and owned here when
 * there is none. Notes open as Qt::Popup labels that close on a click and delete themselves.
 */
#include "gatekeep/qt/dialog_view_base.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>

#include "common/qtui/language_ui.h"
#include "gatekeep/console/console_texts.h"
#include "gatekeep/qt/view_texts.h"

namespace kex::gatekeep::qt {

namespace {

const QColor kNoteBackground(255, 255, 225);

// kStop becomes kError; an unlisted value gets no icon.
qtui::MessageIcon SinkIcon(console::MessageIcon icon) {
  switch (icon) {
    case console::MessageIcon::kInformation:
      return qtui::MessageIcon::kInformation;
    case console::MessageIcon::kExclamation:
      return qtui::MessageIcon::kExclamation;
    case console::MessageIcon::kStop:
      return qtui::MessageIcon::kError;
    case console::MessageIcon::kQuestion:
      return qtui::MessageIcon::kQuestion;
  }
  return qtui::MessageIcon::kNone;
}

// A label shown as a pop-up: the first click anywhere closes it.
class NotePopup final : public QLabel {
 public:
  NotePopup(const QString& text, QWidget* owner) : QLabel(text, owner, Qt::Popup) {}

 protected:
  // Closes on any click it receives; as a Qt::Popup it also closes when a click lands outside it.
  void mousePressEvent(QMouseEvent*) override { close(); }
};

}  // namespace

QString Q(std::string_view text) { return qtui::ToQString(text); }
std::string S(const QString& text) { return text.toStdString(); }

std::optional<std::filesystem::path> BrowseForFolder(QWidget* parent, const QString& title,
                                                     const std::filesystem::path& start) {
  const QString chosen =
      QFileDialog::getExistingDirectory(parent, title, Q(start.string()), QFileDialog::ShowDirsOnly);
  // An empty string means the dialog was cancelled, reported as nullopt.
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(S(chosen));
}

ContextMessages::ContextMessages(const DialogContext& context) : sink_(context.messages) {
  // With no sink in the context, an owned QtMessageSink is made, captioned with the program title
  // in the context's language. It is right to left only when a language is loaded and says so.
  if (sink_ == nullptr) {
    const bool rtl = context.language != nullptr && context.language->IsRightToLeft();
    owned_ = std::make_unique<qtui::QtMessageSink>(language::Text(context.lookup, console::texts::kAppTitle), rtl);
    sink_ = owned_.get();
  }
}

void ContextMessages::Show(QWidget* parent, const console::ConsoleMessage& message) {
  // An empty caption is passed, with a single OK button.
  sink_->ShowMessage(parent, std::string(), message.text, SinkIcon(message.icon), qtui::MessageButtons::kOk);
}

QString TextOf(const DialogContext& context, const language::UiText& def) {
  return Q(language::Text(context.lookup, def));
}

QLineEdit* NewEdit(QWidget* parent, const char* object_name, int max_chars, bool hidden, bool digits) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(object_name));
  edit->setMaxLength(max_chars);
  if (hidden) edit->setEchoMode(QLineEdit::Password);
  if (digits) {
    // Like a number-only edit: digits can be typed, the range is the
    // model's check.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  }
  return edit;
}

QPushButton* NewNoteButton(QWidget* parent, const char* object_name, const QString& text) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(object_name));
  button->setIcon(parent->style()->standardIcon(QStyle::SP_MessageBoxInformation));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedSize(22, 22);
  button->setIconSize(QSize(16, 16));
  // The button is the connection's context, so the connection ends with it; the text is captured
  // by value.
  QObject::connect(button, &QPushButton::clicked, button, [button, text] {
    ShowNotePopup(button, text, QCursor::pos() + QPoint(0, 30));
  });
  return button;
}

QWidget* ShowNotePopup(QWidget* owner, const QString& text, const QPoint& global_pos) {
  // An empty note opens nothing and returns null.
  if (text.isEmpty()) return nullptr;
  auto* popup = new NotePopup(text, owner);
  popup->setObjectName(QStringLiteral("note_popup"));
  // The popup frees itself on close, so a caller must not use the returned pointer after that.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setTextFormat(Qt::PlainText);
  popup->setWordWrap(true);
  popup->setMaximumWidth(360);
  popup->setMargin(4);
  popup->setFrameStyle(QFrame::Box | QFrame::Plain);
  QPalette palette = popup->palette();
  palette.setColor(QPalette::Window, kNoteBackground);
  palette.setColor(QPalette::WindowText, Qt::black);
  popup->setPalette(palette);
  popup->setAutoFillBackground(true);
  // A null owner takes the application font; either way the size is then forced to 9 points.
  QFont font = owner != nullptr ? owner->font() : QApplication::font();
  font.setPointSize(9);
  popup->setFont(font);
  // Sizes the box to the wrapped text, at most 360 pixels wide, before placing its top-left corner
  // at global_pos.
  popup->adjustSize();
  popup->move(global_pos);
  popup->show();
  return popup;
}

ConsoleDialogView::ConsoleDialogView(console::ConsoleDialog& model, const DialogContext& context, QWidget* parent)
    : QDialog(parent), model_(model), context_(context), messages_(context_) {}

QDialogButtonBox* NewOkCancelButtons(QDialog& dialog, const DialogContext& context) {
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(TextOf(context, texts::kOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  buttons->addButton(TextOf(context, texts::kCancel), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("cancel"));
  // Only rejected is wired here. accepted is left to the caller, so a view can route OK through
  // its own accept.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

QDialogButtonBox* ConsoleDialogView::NewOkCancel() {
  QDialogButtonBox* buttons = NewOkCancelButtons(*this, context_);
  // Found by the object name NewOkCancelButtons gives the OK button.
  ok_ = buttons->findChild<QPushButton*>(QStringLiteral("ok"));
  connect(buttons, &QDialogButtonBox::accepted, this, &ConsoleDialogView::accept);
  return buttons;
}

void ConsoleDialogView::ApplyContextLanguage() {
  if (context_.language != nullptr) qtui::ApplyLanguage(*this, *context_.language);
}

void ConsoleDialogView::accept() {
  // Order matters: the model's check sees only what TakeFields has copied in.
  TakeFields();
  const console::DialogCheck check = model_.Accept();
  // Runs before the branch, so even a dialog that closes shows what the model now holds.
  ShowCheckedFields();
  if (check.ok) {
    QDialog::accept();
    return;
  }
  messages_.Show(this, check.message);
  auto it = controls_.find(check.focus);
  // A focus id never passed to NameControl, or one mapped to null, leaves the focus where it is.
  if (it == controls_.end() || it->second == nullptr) return;
  QWidget* control = it->second;
  control->setFocus(Qt::OtherFocusReason);
  // Selecting the whole text lets the person retype the refused value at once.
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  if (auto* text = qobject_cast<QPlainTextEdit*>(control)) text->selectAll();
}

}  // namespace kex::gatekeep::qt
