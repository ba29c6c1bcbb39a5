/*
 * Translates the program's message-box enums into QMessageBox icons, buttons and results.
 * QtMessageSink builds a real box and runs it modally, while RecordingMessageSink answers at once
 * without showing anything. BuildBox sets the caption, plain text and layout direction, and
 * ShowMessage runs that box and maps the clicked standard button back to a MessageResult.
 * DismissResult supplies the answer both sinks give when no button was chosen.
 */
#include "common/qtui/message_sink.h"

#include "common/qtui/language_ui.h"

namespace kex::qtui {
namespace {

// Each icon maps to one Qt icon; kNone leaves the switch and gets NoIcon.
QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kExclamation:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// kOk leaves the switch and gets a lone Ok button.
QMessageBox::StandardButtons QtButtons(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::kYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::kRetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageButtons::kOk:
      break;
  }
  return QMessageBox::Ok;
}

}  // namespace

MessageResult DismissResult(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOkCancel:
    case MessageButtons::kYesNoCancel:
    case MessageButtons::kRetryCancel:
      return MessageResult::kCancel;
    // No is the only refusal a Yes/No box offers, so closing it counts as No.
    case MessageButtons::kYesNo:
      return MessageResult::kNo;
    case MessageButtons::kOk:
      break;
  }
  return MessageResult::kOk;
}

std::unique_ptr<QMessageBox> QtMessageSink::BuildBox(QWidget* parent, const std::string& title,
                                                     const std::string& text, MessageIcon icon,
                                                     MessageButtons buttons) const {
  // An empty title gives way to the program title: with program title "Log Browser", title ""
  // yields that caption.
  auto box = std::make_unique<QMessageBox>(QtIcon(icon), ToQString(title.empty() ? program_title_ : title),
                                           ToQString(text), QtButtons(buttons), parent);
  // Plain text shows markup such as "<b>" literally, so the caller's text appears exactly as
  // passed.
  box->setTextFormat(Qt::PlainText);
  if (right_to_left_) {
    box->setLayoutDirection(Qt::RightToLeft);
  }
  return box;
}

MessageResult QtMessageSink::ShowMessage(QWidget* parent, const std::string& title, const std::string& text,
                                         MessageIcon icon, MessageButtons buttons) {
  std::unique_ptr<QMessageBox> box = BuildBox(parent, title, text, icon, buttons);
  switch (box->exec()) {
    case QMessageBox::Ok:
      return MessageResult::kOk;
    case QMessageBox::Cancel:
      return MessageResult::kCancel;
    case QMessageBox::Yes:
      return MessageResult::kYes;
    case QMessageBox::No:
      return MessageResult::kNo;
    case QMessageBox::Retry:
      return MessageResult::kRetry;
    // Any other return, such as from closing the box without a listed button, falls back to what
    // closing means for these buttons.
    default:
      return DismissResult(buttons);
  }
}

MessageResult RecordingMessageSink::ShowMessage(QWidget*, const std::string& title, const std::string& text,
                                                MessageIcon icon, MessageButtons buttons) {
  messages_.push_back({title, text, icon, buttons});
  // Until set_answer is called, the answer follows the buttons: kOk gives kOk, kYesNo gives kNo,
  // kYesNoCancel gives kCancel.
  return has_answer_ ? answer_ : DismissResult(buttons);
}

}  // namespace kex::qtui
