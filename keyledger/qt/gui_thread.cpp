#include "keyledger/qt/gui_thread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kex::keyledger::qt {
namespace {

// The thread this plugin started for its own QApplication.
struct OwnThread {
  std::mutex mu;
  std::condition_variable ready_cv;
  bool ready = false;
  bool started = false;
  std::thread thread;
  QApplication* app = nullptr;  // lives on `thread`, until the process ends
};

OwnThread& Own() {
  static OwnThread own;
  return own;
}

QtMessageHandler g_previous_handler = nullptr;

// After the GUI thread's loop has stopped, Qt's own clean-up at exit meets
// objects of that thread and says so; nothing can be done about it then.
void QuietAtExit(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("Timers cannot be stopped from another thread"))) return;
  if (g_previous_handler != nullptr) g_previous_handler(type, context, text);
}

// At exit the application's loop is stopped on its thread before Qt's own
// statics go.
void StopOwnThread() {
  OwnThread& own = Own();
  if (!own.thread.joinable()) return;  // stopped already
  g_previous_handler = qInstallMessageHandler(QuietAtExit);
  QMetaObject::invokeMethod(own.app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  own.thread.join();
}

void StartOwnThread() {
  OwnThread& own = Own();
  own.started = true;
  own.thread = std::thread([&own] {
    static int argc = 1;
    static char name[] = "keyledger";
    static char* argv[] = {name, nullptr};
    // Never deleted: a QApplication torn down on a thread other than the
    // program's first one crashes in Qt's own clean-up, so at exit its loop
    // only stops and the process ends with it.
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    {
      std::lock_guard<std::mutex> lock(own.mu);
      own.app = app;
      own.ready = true;
    }
    own.ready_cv.notify_all();
    app->exec();
  });
  std::unique_lock<std::mutex> lock(own.mu);
  own.ready_cv.wait(lock, [&own] { return own.ready; });
  std::atexit(StopOwnThread);
}

// Qt makes some of its statics while the first dialog runs; exit handlers run
// newest first, so the loop's stop is registered once more after that
// dialog, to come before their clean-up.
void RegisterStopAfterFirstDialog() {
  static std::once_flag once;
  if (!Own().started) return;
  std::call_once(once, [] { std::atexit(StopOwnThread); });
}

}  // namespace

bool DisplayAvailable(std::string* why) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0')) return true;
  if (why != nullptr) *why = "no display (neither DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM is set)";
  return false;
}

GuiThread* GuiThread::Open(std::string* why) {
  static GuiThread gui;
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (qobject_cast<QApplication*>(app) == nullptr) {
      if (why != nullptr) *why = "the program's Qt application object cannot show widgets";
      return nullptr;
    }
    return &gui;
  }
  if (!Own().started) {
    if (!DisplayAvailable(why)) return nullptr;
    StartOwnThread();
  }
  return &gui;
}

bool GuiThread::OnGuiThread() const {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void GuiThread::Run(const std::function<void()>& work) {
  if (OnGuiThread()) {
    work();
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, [&work] { work(); }, Qt::BlockingQueuedConnection);
  RegisterStopAfterFirstDialog();
}

}  // namespace kex::keyledger::qt
