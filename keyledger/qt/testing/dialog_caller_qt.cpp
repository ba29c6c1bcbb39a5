// dialog_caller_qt: a Qt Widgets program whose worker thread asks the account
// library for a login while the main thread runs the program's event loop;
// the library's dialog must appear on the program's GUI thread. Prints the
// result code and, on success, the ID.
#include <keyledger/keyledger.h>

#include <QApplication>
#include <QMetaObject>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  int exit_code = 0;
  std::thread worker([&] {
    if (InitialPassword() != 1) {
      std::printf("init-failed\n");
      exit_code = 3;
    } else {
      KL_PRIVILEGE_RECORD_64 r{};
      const KL_RESULT code = LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0);
      std::printf("%u %s\n", static_cast<unsigned>(code & 0xFFFF), (code & 0xFFFF) == 0 ? r.id : "-");
      std::fflush(stdout);
      PassFreeLibrary();
    }
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  worker.join();
  return exit_code;
}
