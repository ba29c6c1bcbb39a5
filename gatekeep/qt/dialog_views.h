// The console's dialogs in Qt: one entry point that runs the view of any
// console dialog model, the repair progress window and the notification
// window. The views (admin_views.h, client_views.h, server_setup_views.h,
// log_views.h, notification_window.h) show their models and forward what
// the person does; every rule stays in gatekeep/console and gatekeep/notify.
//
// The Run functions and ChooseConsoleFile run a nested event loop
// (QDialog::exec): timers and queued calls of the GUI thread keep running
// while a dialog is open, so work that must not run then (anything that
// could change what the dialog edits) has to wait for the call to return.
//
// Thread-safety: GUI thread only. Ownership: nothing passed in is kept
// beyond the call, except by NotificationWindow (see its header).
#pragma once

#include <QFileDialog>
#include <filesystem>
#include <memory>
#include <optional>

#include "gatekeep/console/console_ui.h"
#include "gatekeep/qt/dialog_context.h"
#include "gatekeep/qt/notification_window.h"

class QWidget;

namespace kex::gatekeep::qt {

// Runs the view of `dialog` (by dialog.kind()) modally over `parent`; true
// when it closed with OK, that is when the model's Accept() succeeded.
bool RunConsoleDialog(console::ConsoleDialog& dialog, const DialogContext& context, QWidget* parent);

// The repair progress window over `parent`: polls the session once a
// second, Abort ends it. Returns Finish()'s answer, false after Abort.
bool RunRepairProgress(console::RepairSession& session, const DialogContext& context, QWidget* parent);

// The file dialog of a console file choice (the server backup's export and
// import), built but not shown: a save dialog offers the proposed name and
// adds the default extension, and asks before overwriting; an open dialog
// takes only an existing file. Both show the request's filter. The caller
// owns the dialog.
std::unique_ptr<QFileDialog> BuildFileDialog(const console::FileRequest& request, const DialogContext& context,
                                             QWidget* parent);

// Runs BuildFileDialog's dialog modally: the chosen file, or nullopt.
std::optional<std::filesystem::path> ChooseConsoleFile(const console::FileRequest& request,
                                                       const DialogContext& context, QWidget* parent);

}  // namespace kex::gatekeep::qt
