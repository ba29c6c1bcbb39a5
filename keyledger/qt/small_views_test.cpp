// The timed message, the token code dialog, the explanation label and the
// on-screen keyboard button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "keyledger/qt/explanation_label.h"
#include "keyledger/qt/onscreen_keyboard.h"
#include "keyledger/qt/testing/fake_services.h"
#include "keyledger/qt/timed_message_view.h"
#include "keyledger/qt/token_code_view.h"

namespace kex::keyledger::qt {
namespace {

TEST(TimedMessageViewTest, ClosesItselfAsOkWhenItsTimeIsUp) {
  struct Case {
    int seconds;
    bool show_ok, show_cancel;
  };
  // Two cases: a 2 s message with only OK that closes itself, and a 0 s one with only Cancel that
  // waits for the user.
  for (const Case& c : {Case{2, true, false}, Case{0, false, true}}) {
    SCOPED_TRACE(c.seconds);
    TimedMessageView view({"Saved.", "Account", c.seconds, c.show_ok, c.show_cancel});
    view.show();
    EXPECT_EQ(view.windowTitle(), "Account");
    EXPECT_EQ(view.findChild<QPushButton*>("ok")->isVisible(), c.show_ok);
    EXPECT_EQ(view.findChild<QPushButton*>("cancel")->isVisible(), c.show_cancel);
    auto* timer = view.findChild<QTimer*>("closeTimer");
    ASSERT_NE(timer, nullptr);
    if (c.seconds == 0) {
      EXPECT_FALSE(timer->isActive());  // waits for the user
      continue;
    }
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), c.seconds * 1000);
    // Restarting at 0 ms fires on the next event-loop pass instead of after two real seconds;
    // qWaitFor spins the loop until the view hides.
    timer->start(0);  // its time is up now
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isVisible(); }, 1000));
    // Timing out ends the dialog as Accepted, just like pressing OK.
    EXPECT_EQ(view.result(), QDialog::Accepted);
  }
}

TEST(TokenCodeViewTest, TheCodeKeepsLettersAndDigitsUpToTheFirstOtherCharacter) {
  testing::FakeServices services;
  // With echo_keys the expected texts are the bracketed keys, so the checks below name the text
  // keys the dialog asks for.
  services.echo_keys = true;
  TokenCodeView view(/*proof=*/true, services);
  view.show();
  EXPECT_EQ(view.windowTitle(), "[IDD_61_SAVEMODE_DLG]");
  EXPECT_EQ(view.findChild<QLabel*>("note")->text(), "[IDS_TOKEN_TITLE_PROOF]");
  auto* code = view.findChild<QLineEdit*>("code");
  EXPECT_EQ(code->maxLength(), 32);

  code->insert("a-bc");  // pasted
  // Everything from the first character that is neither a letter nor a digit is cut, so "a-bc"
  // leaves "a".
  EXPECT_EQ(view.code(), "a");
  code->setText("Ab12cd");
  code->setCursorPosition(3);
  // A minus typed at position 3 of Ab12cd cuts the text there to Ab1, and the cursor stays at the
  // cut.
  QTest::keyClick(code, Qt::Key_Minus, Qt::NoModifier);  // typed in the middle: the rest goes too
  EXPECT_EQ(view.code(), "Ab1");
  EXPECT_EQ(code->cursorPosition(), 3);
  // Letters and digits typed after the cut are kept: Ab1 becomes Ab19z.
  QTest::keyClicks(code, "9z");
  EXPECT_EQ(view.code(), "Ab19z");
}

struct LabelFixture {
  // The page is shown so the label has a real on-screen position for mapToGlobal and for mouse
  // clicks.
  explicit LabelFixture(dialogs::ExplanationLabel model) : label(std::move(model), &page) {
    label.setText("Playback");
    label.adjustSize();
    page.resize(300, 100);
    page.show();
  }
  QWidget* Popup() { return label.findChild<QWidget*>("textPopup"); }
  void Click() { QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2)); }

  QWidget page;
  ExplanationLabelWidget label;
};

TEST(ExplanationLabelTest, WithoutAnExplanationItIsPlainText) {
  // Empty texts give a label without an explanation: no hand cursor, no hover underline and no
  // popup.
  LabelFixture f({"", ""});
  EXPECT_NE(f.label.cursor().shape(), Qt::PointingHandCursor);
  // The enter event is sent directly because no real pointer moves over the widget.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&f.label, &enter);
  EXPECT_FALSE(f.label.font().underline());
  f.Click();
  EXPECT_EQ(f.Popup(), nullptr);
}

TEST(ExplanationLabelTest, AClickShowsTheExplanationAndTheSecondOneLater) {
  LabelFixture f({"Watch recordings.", "Needs the Replay page too."});
  EXPECT_EQ(f.label.cursor().shape(), Qt::PointingHandCursor);
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&f.label, &enter);
  EXPECT_TRUE(f.label.font().underline());
  EXPECT_EQ(f.label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&f.label, &leave);
  EXPECT_FALSE(f.label.font().underline());

  f.Click();
  auto* first = qobject_cast<QLabel*>(f.label.popup());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), "Watch recordings.");
  // The popup sits 5 pixels right of and below the label's bottom-right corner, in global
  // coordinates.
  EXPECT_EQ(first->pos(), f.label.mapToGlobal(QPoint(f.label.width() + 5, f.label.height() + 5)));
  EXPECT_EQ(first->palette().color(QPalette::Window), QColor(255, 255, 208));
  auto* timer = f.label.findChild<QTimer*>("secondTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 4000);
  // While the second text is pending, a wait cursor overrides the application's cursor; ShowSecond
  // must remove it.
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

  f.label.ShowSecond();  // the timer's slot, without the wait
  auto* second = qobject_cast<QLabel*>(f.label.popup());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text(), "Needs the Replay page too.");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  second->close();
}

TEST(OnScreenKeyboardTest, ShownAndStartedOnlyWhenOnboardIsInstalled) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QByteArray old_path = qgetenv("PATH");
  // PATH is pointed at an empty folder, so the keyboard program cannot be found and the button
  // hides itself.
  qputenv("PATH", bin.path().toUtf8());
  {
    OnScreenKeyboardButton none;
    EXPECT_TRUE(none.isHidden());
  }
  const QString started = bin.filePath("started");
  QFile script(bin.filePath("onboard"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // A shell script under the program's name touches a file when it runs, so the test can see that
  // the click started it.
  script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(started).toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  OnScreenKeyboardButton found;
  // PATH is restored right after the button is built, which shows the lookup happens in its
  // constructor.
  qputenv("PATH", old_path);
  EXPECT_FALSE(found.isHidden());
  found.click();
  // The program is not waited for; the test polls up to 5 s for the file to appear.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 5000));
}

}  // namespace
}  // namespace kex::keyledger::qt
