// Test support for the dialog views: showing a view as the active window,
// finding its widgets by object name, typing into its boxes.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kex::keyledger::qt::testing {

// Shows `view` and waits until it is the active window.
inline void ShowActive(QWidget& view) {
  view.show();
  QApplication::setActiveWindow(&view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
}

// The child of `root` named `name`; a failure of the test when there is none.
template <typename W>
W* FindNamed(QWidget& root, const char* name) {
  W* w = root.findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Types `text` with key clicks into the line edit `name`, focused first.
inline void TypeInto(QWidget& root, const char* name, const char* text) {
  auto* edit = FindNamed<QLineEdit>(root, name);
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

}  // namespace kex::keyledger::qt::testing
