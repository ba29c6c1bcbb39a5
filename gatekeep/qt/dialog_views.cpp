/*
 * Maps each console dialog model to its Qt view and runs that view modally, and builds the file
 * dialogs for console file choices. RunConsoleDialog switches on the model's kind and passes the
 * model, cast to its concrete type, to Run. Run builds the view on the stack and reports whether
 * exec ended with Accepted; RunRepairProgress does the same for a repair session. BuildFileDialog
 * sets up a non-native QFileDialog from a FileRequest, and ChooseConsoleFile runs it and returns
 * the first selected file as a path.
 */
#include "gatekeep/qt/dialog_views.h"

#include "common/qtui/language_ui.h"
#include "common/qtui/menu_text.h"
#include "gatekeep/qt/admin_views.h"
#include "gatekeep/qt/client_views.h"
#include "gatekeep/qt/log_views.h"
#include "gatekeep/qt/server_setup_views.h"

namespace kex::gatekeep::qt {

namespace {

// The static_cast below is unchecked, so each case in RunConsoleDialog must pair a dialog kind
// with the model type that kind really is.
template <typename View, typename Model>
bool Run(console::ConsoleDialog& dialog, const DialogContext& context, QWidget* parent) {
  // The view lives on the stack and is destroyed when Run returns, so no view outlives the call.
  View view(static_cast<Model&>(dialog), context, parent);
  // exec blocks in a nested event loop until the view closes; any ending other than Accepted,
  // including closing the window, gives false.
  return view.exec() == QDialog::Accepted;
}

}  // namespace

bool RunConsoleDialog(console::ConsoleDialog& dialog, const DialogContext& context, QWidget* parent) {
  using console::DialogKind;
  // Each DialogKind needs a case here; a kind without one falls through to false without showing
  // anything.
  switch (dialog.kind()) {
    case DialogKind::kAdminLogin:
      return Run<AdminLoginView, console::AdminLoginDialog>(dialog, context, parent);
    case DialogKind::kChangePassword:
      return Run<AdminPasswordView, console::ChangePasswordDialog>(dialog, context, parent);
    case DialogKind::kClientInfo:
      return Run<ClientInfoView, console::ClientInfoDialog>(dialog, context, parent);
    case DialogKind::kMoveClient:
      return Run<MoveClientView, console::MoveClientDialog>(dialog, context, parent);
    case DialogKind::kFindClient:
      return Run<FindClientView, console::FindClientDialog>(dialog, context, parent);
    case DialogKind::kServerSetup:
      return Run<ServerSetupView, console::ServerSetupDialog>(dialog, context, parent);
    case DialogKind::kFailoverEntry:
      return Run<FailoverEntryView, console::FailoverEntryDialog>(dialog, context, parent);
    case DialogKind::kLogSetup:
      return Run<LogSetupView, console::LogSetupDialog>(dialog, context, parent);
  }
  // Reached only for a kind value outside the listed cases.
  return false;
}

bool RunRepairProgress(console::RepairSession& session, const DialogContext& context, QWidget* parent) {
  RepairProgressView view(session, context, parent);
  return view.exec() == QDialog::Accepted;
}

std::unique_ptr<QFileDialog> BuildFileDialog(const console::FileRequest& request, const DialogContext& context,
                                             QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  dialog->setObjectName(QStringLiteral("file_dialog"));
  // Qt's own dialog, the same on every desktop (and for scripted runs).
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  // QtFileFilter turns the request's filter into Qt's ';;'-separated form; in the test,
  // "Authentication Server Backup File (*.asb)|*.asb|" becomes a single name filter.
  const QString filter = qtui::QtFileFilter(request.filter);
  if (!filter.isEmpty()) dialog->setNameFilters(filter.split(QStringLiteral(";;")));
  // With the default suffix "asb", a name typed as "night" comes back as "night.asb", as the test
  // checks.
  dialog->setDefaultSuffix(Q(request.default_extension));
  if (request.mode == console::FileRequest::Mode::kSave) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // false keeps Qt's question before overwriting an existing file.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    // An empty proposed name leaves the file field as Qt starts it.
    if (!request.proposed_name.empty()) dialog->selectFile(Q(request.proposed_name));
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile makes the dialog accept only names of files that exist.
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  // Without a language in the context, the dialog keeps Qt's own texts and direction.
  if (context.language != nullptr) qtui::ApplyLanguage(*dialog, *context.language);
  return dialog;
}

std::optional<std::filesystem::path> ChooseConsoleFile(const console::FileRequest& request,
                                                       const DialogContext& context, QWidget* parent) {
  std::unique_ptr<QFileDialog> dialog = BuildFileDialog(request, context, parent);
  // Both a cancel and an accepted dialog with no file give nullopt; only the first selected file
  // is used.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(S(dialog->selectedFiles().front()));
}

}  // namespace kex::gatekeep::qt
