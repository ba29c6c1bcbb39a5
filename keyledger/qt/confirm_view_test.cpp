/*
 * Runs ConfirmView as a real shown window. Each fixture builds FakeServices, a ConfirmModel whose
 * text lookup reads those services, and the view. It then shows the view and waits until it is the
 * active window, so showEvent has started a run before a test acts. The tests cover the single and
 * dual layouts, input reaching the model, and count-down ticks closing the dialog as Rejected.
 */
#include "keyledger/qt/confirm_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "keyledger/qt/testing/fake_services.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::ConfirmModel;
using dialogs::ConfirmSetup;
using testing::FakeServices;

struct ConfirmFixture {
  explicit ConfirmFixture(ConfirmSetup setup)
      : model(std::move(setup), [this](std::string_view key) { return services.Text(key); }), view(model, services) {
    view.show();
    QApplication::setActiveWindow(&view);
    // Focus and key clicks need an active window, so a failed wait makes the later checks
    // meaningless.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
  }
  template <typename W>
  W* Find(const char* name) {
    // findChild searches all descendants by object name, so widgets inside layouts are found too.
    W* w = view.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Declared before model so it is built before the model's text callback can read it, and
  // destroyed after the view.
  FakeServices services;
  ConfirmModel model;
  ConfirmView view;
};

TEST(ConfirmViewTest, SingleModeHidesTheSecondPairAndIsShorter) {
  // The first setup field picks dual (true) or single (false) mode; everything else is the same,
  // so only the second pair differs.
  ConfirmFixture single({false, {"admin"}, "Delete the recordings?", 0, 0});
  ConfirmFixture dual({true, {"admin"}, "Delete the recordings?", 0, 0});
  for (const char* name : {"id2", "password2"}) {
    EXPECT_FALSE(single.Find<QWidget>(name)->isVisible()) << name;
    EXPECT_TRUE(dual.Find<QWidget>(name)->isVisible()) << name;
  }
  EXPECT_EQ(single.Find<QLabel>("text")->text(), "Delete the recordings?");
  const int pair_height = dual.Find<QWidget>("id2")->height() + dual.Find<QWidget>("password2")->height();
  // The single dialog must shrink by at least the hidden pair's height while keeping the same
  // width.
  EXPECT_GE(dual.view.height() - single.view.height(), pair_height);
  EXPECT_EQ(dual.view.width(), single.view.width());
}

TEST(ConfirmViewTest, BothPairsReachTheModelAndTheKeypad) {
  ConfirmFixture f({true, {"admin", "boss"}, "", 0, 0});
  EXPECT_EQ(f.Find<QComboBox>("id2")->count(), 2);
  QTest::keyClicks(f.Find<QComboBox>("id"), "admin");
  QTest::keyClicks(f.Find<QLineEdit>("password"), "one");
  auto* password2 = f.Find<QLineEdit>("password2");
  QTest::keyClick(f.Find<QComboBox>("id2"), Qt::Key_Down, Qt::AltModifier);  // picks the first ID
  // With Alt held, keys 1, 2 and 3 followed by Alt+Left leave "12" in the model, so Alt+Left
  // removes the last character.
  for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) QTest::keyClick(password2, key, Qt::AltModifier);
  QTest::keyClick(password2, Qt::Key_Left, Qt::AltModifier);
  f.Find<QPushButton>("ok")->click();
  EXPECT_EQ(f.view.result(), QDialog::Accepted);
  EXPECT_EQ(f.model.id(0), "admin");
  EXPECT_EQ(f.model.password(0), "one");
  EXPECT_EQ(f.model.id(1), "admin");
  EXPECT_EQ(f.model.password(1), "12");
}

TEST(ConfirmViewTest, TheCountdownSurvivesTheInitialFocusAndClosesAsCancel) {
  // A count-down of 2: the first tick shows "1", and the second reaches 0 and closes the dialog as
  // Rejected.
  ConfirmFixture f({false, {}, "", 2, 0});
  auto* countdown = f.Find<QLabel>("countdown");
  EXPECT_TRUE(countdown->isVisible());
  EXPECT_EQ(countdown->text(), "2");
  f.view.CountdownTick();
  EXPECT_EQ(countdown->text(), "1");
  f.view.CountdownTick();
  EXPECT_FALSE(f.view.isVisible());
  EXPECT_EQ(f.view.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace kex::keyledger::qt
