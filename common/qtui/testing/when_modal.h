// Test support for windows that open modal dialogs: acting on a dialog once
// its exec() runs.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kex::qtui::testing {

// Runs `act` on the modal dialog named `name` as soon as it is the active
// modal widget (that is, once its exec() runs). Fails the test when none
// comes within five seconds; the dialog is then rejected so exec() returns.
inline void WhenModal(const char* name, std::function<void(QDialog&)> act) {
  auto* poll = new QTimer();
  auto waited = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, want = QString::fromLatin1(name), act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && dialog->objectName() == want) {
      poll->stop();
      poll->deleteLater();
      act(*dialog);
      return;
    }
    if (++*waited > 1000) {
      poll->stop();
      poll->deleteLater();
      ADD_FAILURE() << "no modal dialog " << want.toStdString();
      if (dialog != nullptr) dialog->reject();
    }
  });
  poll->start(5);
}

}  // namespace kex::qtui::testing
