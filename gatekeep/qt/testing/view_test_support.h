// Helpers of the console dialog views' tests: controls by object name, typing
// as a person does, and acting on a modal dialog once its event loop runs.
//
// Thread-safety: GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/qtui/testing/when_modal.h"
#include "common/qtui/message_sink.h"
#include "gatekeep/qt/dialog_context.h"

namespace kex::gatekeep::qt::testing {

// The child of `parent` named `name`; a failure when there is none.
template <typename W>
W* Child(const QWidget& parent, const char* name) {
  W* w = parent.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << "no " << name << " in " << parent.objectName().toStdString();
  return w;
}

// Replaces the text of an edit by typing `text` into it (textEdited fires).
inline void Type(QLineEdit* edit, const std::string& text) {
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

// The object name of the control that would have the focus in `window`.
inline std::string FocusName(const QWidget& window) {
  const QWidget* focus = window.focusWidget();
  return focus != nullptr ? focus->objectName().toStdString() : std::string();
}

using qtui::testing::WhenModal;

// A context whose messages are recorded instead of shown.
struct RecordingContext {
  RecordingContext() { context.messages = &messages; }
  RecordingContext(const RecordingContext&) = delete;
  RecordingContext& operator=(const RecordingContext&) = delete;
  // The texts of the messages shown so far.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages.messages()) out.push_back(m.text);
    return out;
  }
  qtui::RecordingMessageSink messages;
  DialogContext context;
};

}  // namespace kex::gatekeep::qt::testing
