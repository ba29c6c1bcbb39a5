#include "keyledger/qt/view_support.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include <QComboBox>
#include <QFocusEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "common/qtui/language_ui.h"

namespace kex::keyledger::qt {
namespace {

// The pale yellow of the text pop-ups (0xD0FFFF as a COLORREF).
const QColor kPopupBackground(255, 255, 208);

ScopedMessageAnswer::Answer g_answer;  // GUI thread only

// A label in a pop-up window that closes at a click inside it as well.
class TextPopup final : public QLabel {
 public:
  TextPopup(const QString& text, QWidget* owner) : QLabel(text, owner, Qt::Popup) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    close();
  }
};

}  // namespace

QString Q(std::string_view text) { return qtui::ToQString(text); }

std::string S(const QString& text) { return text.toStdString(); }

void ApplyLook(QWidget& w, const dialogs::LanguageLook& look) {
  if (!look.font_face.empty()) {
    QFont font(Q(look.font_face));
    font.setStyleHint(QFont::SansSerif);
    if (look.point_size > 0) font.setPointSize(look.point_size);
    w.setFont(font);
  }
  w.setLayoutDirection(look.right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
}

ScopedMessageAnswer::ScopedMessageAnswer(Answer answer) { g_answer = std::move(answer); }

ScopedMessageAnswer::~ScopedMessageAnswer() { g_answer = nullptr; }

bool ShowDialogMessage(QWidget* parent, const dialogs::DialogMessage& m, const dialogs::LanguageLook& look) {
  if (g_answer) return g_answer(parent, m);
  QMessageBox box(parent);
  box.setObjectName("message");
  QString title = Q(m.title);
  if (title.isEmpty() && parent != nullptr) title = parent->window()->windowTitle();
  box.setWindowTitle(title);
  box.setText(Q(m.text));
  switch (m.kind) {
    case dialogs::MessageKind::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case dialogs::MessageKind::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case dialogs::MessageKind::kError:
      box.setIcon(QMessageBox::Critical);
      break;
    case dialogs::MessageKind::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
  }
  switch (m.buttons) {
    case dialogs::MessageButtons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case dialogs::MessageButtons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case dialogs::MessageButtons::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
  }
  // The box's own font stays; only the direction follows the language (a
  // right-to-left layout aligns the text to the right).
  box.setLayoutDirection(look.right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
  const int chosen = box.exec();
  return chosen == QMessageBox::Ok || chosen == QMessageBox::Yes;
}

dialogs::TextLookup LookupOf(dialogs::DialogServices& services) {
  return [s = &services](std::string_view key) { return s->Text(key); };
}

QString TextOf(dialogs::DialogServices& services, std::string_view key, std::string_view fallback) {
  return Q(dialogs::TextOr(LookupOf(services), key, fallback));
}

QComboBox* NewIdCombo(QWidget* parent, const char* object_name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(object_name);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  combo->lineEdit()->setMaxLength(static_cast<int>(dialogs::kIdLimit));
  combo->setMinimumContentsLength(16);
  return combo;
}

void FillIdCombo(QComboBox& combo, const std::vector<std::string>& ids, const std::string& text) {
  combo.clear();
  for (const std::string& id : ids) combo.addItem(Q(id));
  combo.setCurrentIndex(-1);
  combo.setEditText(Q(text));
}

QLineEdit* NewEdit(QWidget* parent, const char* object_name, std::size_t limit, bool hidden) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(object_name);
  edit->setMaxLength(static_cast<int>(limit));
  if (hidden) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

std::pair<QLabel*, QLabel*> NewCountdownRow(QWidget* parent) {
  auto* caption = new QLabel(QStringLiteral("Count Down:"), parent);
  caption->setObjectName("countdownLabel");
  auto* number = new QLabel(parent);
  number->setObjectName("countdown");
  for (QLabel* l : {caption, number}) {
    QSizePolicy keep = l->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    l->setSizePolicy(keep);
    l->hide();
  }
  return {caption, number};
}

void ShowCountdown(QLabel& caption, QLabel& number, QTimer& timer, bool running, int remaining) {
  if (running && !timer.isActive()) timer.start();
  if (!running) timer.stop();
  number.setText(QString::number(remaining));
  caption.setVisible(running);
  number.setVisible(running);
}

bool FocusTracker::Entered(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) return false;
  if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
  if (event->type() == QEvent::FocusOut) {
    if (watched == focused_) focused_ = nullptr;
    return false;
  }
  if (watched == focused_) return false;
  focused_ = watched;
  return true;
}

QWidget* ShowTextPopup(QWidget* owner, const QString& text, const QPoint& global_pos, const QMargins& margins) {
  if (text.isEmpty()) return nullptr;
  auto* popup = new TextPopup(text, owner);
  popup->setObjectName("textPopup");
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setTextFormat(Qt::PlainText);
  popup->setContentsMargins(margins);
  popup->setMargin(4);
  popup->setFrameStyle(QFrame::Box | QFrame::Plain);
  QPalette palette = popup->palette();
  palette.setColor(QPalette::Window, kPopupBackground);
  popup->setPalette(palette);
  popup->setAutoFillBackground(true);
  QFont font = popup->font();
  font.setPointSize(9);
  popup->setFont(font);
  // The text's top-left corner at the point, whatever frame the window
  // system gives the pop-up.
  popup->setGeometry(QRect(global_pos, popup->sizeHint()));
  popup->show();
  return popup;
}

QString WithLineBreaks(QString text) {
  text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QDialogButtonBox* NewOkCancelBox(QDialog& dialog, dialogs::DialogServices& services) {
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(TextOf(services, "OK", "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(TextOf(services, "Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace kex::keyledger::qt
