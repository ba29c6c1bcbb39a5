/*
 * Checks that QtMessageSink builds boxes with the expected caption, icon, buttons, text format and
 * direction. It also checks that ShowMessage returns the button a user clicks, and that
 * RecordingMessageSink records messages and answers without waiting. Running a real modal box
 * depends on ClickWhenShown queuing a zero-delay timer before ShowMessage, so the click happens
 * inside the box's own exec() loop.
 */
#include "common/qtui/message_sink.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace kex::qtui {
namespace {

TEST(MessageSinkTest, BoxHasTitleIconButtonsAndPlainText) {
  const struct {
    std::string title;
    MessageIcon icon;
    MessageButtons buttons;
    QString caption;
    QMessageBox::Icon qt_icon;
    QMessageBox::StandardButtons qt_buttons;
  } cases[] = {
      {"", MessageIcon::kInformation, MessageButtons::kOk, "Log Browser", QMessageBox::Information,
       QMessageBox::Ok},
      {"Other", MessageIcon::kExclamation, MessageButtons::kOkCancel, "Other", QMessageBox::Warning,
       QMessageBox::Ok | QMessageBox::Cancel},
      {"", MessageIcon::kError, MessageButtons::kRetryCancel, "Log Browser", QMessageBox::Critical,
       QMessageBox::Retry | QMessageBox::Cancel},
      {"", MessageIcon::kQuestion, MessageButtons::kYesNoCancel, "Log Browser", QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
      {"", MessageIcon::kNone, MessageButtons::kYesNo, "Log Browser", QMessageBox::NoIcon,
       QMessageBox::Yes | QMessageBox::No},
  };
  const QtMessageSink sink("Log Browser", /*right_to_left=*/false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    // The text holds markup and a percent sign so the test can show it is kept verbatim rather
    // than rendered or formatted.
    auto box = sink.BuildBox(nullptr, c.title, "<b>50%</b> done", c.icon, c.buttons);
    EXPECT_EQ(box->windowTitle(), c.caption);
    EXPECT_EQ(box->icon(), c.qt_icon);
    EXPECT_EQ(box->standardButtons(), c.qt_buttons);
    EXPECT_EQ(box->text(), "<b>50%</b> done");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // Left-to-right is expected because the sink was made with right_to_left false.
    EXPECT_EQ(box->layoutDirection(), Qt::LeftToRight);
  }
}

TEST(MessageSinkTest, RightToLeftLanguageMirrorsTheBox) {
  const QtMessageSink sink("Log Browser", /*right_to_left=*/true);
  auto box = sink.BuildBox(nullptr, "", "text", MessageIcon::kInformation, MessageButtons::kOk);
  EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
}

// Clicks `button` of the message box as soon as the event loop runs it.
void ClickWhenShown(QMessageBox::StandardButton button) {
  // A zero timeout fires only once an event loop runs, which here is the exec() of the box just
  // shown, so the box is visible by then.
  QTimer::singleShot(0, [button] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Every visible top-level QMessageBox is acted on, not only the newest one.
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        if (button == QMessageBox::NoButton) {
          // This stands for closing with Escape. The expected kCancel comes either from the box
          // reporting Cancel or from DismissResult for kOkCancel.
          box->reject();
        } else {
          // The cases only click buttons that the box was built with, so button() finds one.
          box->button(button)->click();
        }
      }
    }
  });
}

TEST(MessageSinkTest, ShowMessageReturnsTheButtonClicked) {
  const struct {
    MessageButtons buttons;
    QMessageBox::StandardButton click;  // NoButton: closed with Escape
    MessageResult result;
  } cases[] = {
      {MessageButtons::kOk, QMessageBox::Ok, MessageResult::kOk},
      {MessageButtons::kYesNo, QMessageBox::Yes, MessageResult::kYes},
      {MessageButtons::kYesNo, QMessageBox::No, MessageResult::kNo},
      {MessageButtons::kRetryCancel, QMessageBox::Retry, MessageResult::kRetry},
      {MessageButtons::kOkCancel, QMessageBox::Cancel, MessageResult::kCancel},
      {MessageButtons::kOkCancel, QMessageBox::NoButton, MessageResult::kCancel},
  };
  QtMessageSink sink("Log Browser", false);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.click));
    // The click is queued before ShowMessage so it is already waiting when exec() starts its loop.
    ClickWhenShown(c.click);
    EXPECT_EQ(sink.ShowMessage(nullptr, "", "text", MessageIcon::kNone, c.buttons), c.result);
  }
}

TEST(MessageSinkTest, RecordingSinkRecordsAndAnswersWithoutBlocking) {
  RecordingMessageSink sink;
  // With no preset answer each result is DismissResult of the buttons: kOk here, then kNo, then
  // kCancel.
  EXPECT_EQ(sink.ShowMessage(nullptr, "", "a", MessageIcon::kInformation, MessageButtons::kOk),
            MessageResult::kOk);
  EXPECT_EQ(sink.ShowMessage(nullptr, "", "b", MessageIcon::kQuestion, MessageButtons::kYesNo),
            MessageResult::kNo);
  EXPECT_EQ(sink.ShowMessage(nullptr, "", "c", MessageIcon::kQuestion, MessageButtons::kYesNoCancel),
            MessageResult::kCancel);
  // From here on the preset answer replaces DismissResult, whatever the buttons.
  sink.set_answer(MessageResult::kYes);
  EXPECT_EQ(sink.ShowMessage(nullptr, "T", "d", MessageIcon::kExclamation, MessageButtons::kYesNo),
            MessageResult::kYes);

  // Every call was recorded, including those answered by DismissResult, in call order.
  ASSERT_EQ(sink.messages().size(), 4u);
  EXPECT_EQ(sink.messages()[3].title, "T");
  EXPECT_EQ(sink.messages()[3].text, "d");
  EXPECT_EQ(sink.messages()[3].icon, MessageIcon::kExclamation);
  EXPECT_EQ(sink.messages()[3].buttons, MessageButtons::kYesNo);
}

}  // namespace
}  // namespace kex::qtui
