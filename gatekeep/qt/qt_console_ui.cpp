/*
 * Carries out the console's requests with Qt windows. Every modal entry point first opens a
 * ModalScope, which raises modal_depth_. When the last scope ends, it calls the modal-closed
 * callback that the console loop uses to resume deferred work. Messages and questions go to the
 * context's message sink when one is set, and to a locally built QMessageBox otherwise. Files and
 * folders use injected choosers when present and desktop dialogs otherwise. Window-only actions
 * are passed to the attached hooks and do nothing while none are attached.
 */
#include "gatekeep/qt/qt_console_ui.h"

#include <QFileDialog>
#include <QMessageBox>

#include "common/qtui/language_ui.h"
#include "common/qtui/menu_text.h"
#include "common/qtui/message_sink.h"
#include "gatekeep/console/console_texts.h"
#include "gatekeep/qt/dialog_views.h"

namespace kex::gatekeep::qt {

namespace fs = std::filesystem;

namespace {

// Maps console icons onto the shared message icons; kStop shows as an error, and a value outside
// the switch gets no icon.
qtui::MessageIcon BoxIcon(console::MessageIcon icon) {
  switch (icon) {
    case console::MessageIcon::kInformation: return qtui::MessageIcon::kInformation;
    case console::MessageIcon::kExclamation: return qtui::MessageIcon::kExclamation;
    case console::MessageIcon::kStop: return qtui::MessageIcon::kError;
    case console::MessageIcon::kQuestion: return qtui::MessageIcon::kQuestion;
  }
  return qtui::MessageIcon::kNone;
}

std::optional<fs::path> DesktopFileDialog(QWidget* parent, const console::FileRequest& request) {
  QFileDialog dialog(parent);
  const bool save = request.mode == console::FileRequest::Mode::kSave;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts a new name; opening requires an existing file.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(qtui::QtFileFilter(request.filter));
  dialog.setDefaultSuffix(QString::fromStdString(request.default_extension));
  if (!request.proposed_name.empty()) dialog.selectFile(QString::fromStdString(request.proposed_name));
  // A cancel, or an accept that returns no file, both yield nullopt.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return fs::path(dialog.selectedFiles().front().toStdString());
}

}  // namespace

QtConsoleUi::QtConsoleUi(DialogContext context) : context_(std::move(context)) {}

void QtConsoleUi::Attach(QWidget* window, ConsoleWindowHooks* hooks) {
  // window_ is a QPointer, so a window destroyed later becomes a null parent for the dialogs.
  window_ = window;
  hooks_ = hooks;
}

QtConsoleUi::ModalScope::~ModalScope() {
  // The count drops first, so the callback already sees modal_open() false and can run deferred
  // work at once.
  if (--ui_.modal_depth_ == 0 && ui_.on_modal_closed_) ui_.on_modal_closed_();
}

bool QtConsoleUi::Box(const std::string& text, console::MessageIcon icon, bool topmost, bool question) {
  // The scope is opened before either branch, so the sink's window counts as modal too.
  ModalScope modal(*this);
  const qtui::MessageButtons buttons = question ? qtui::MessageButtons::kYesNo : qtui::MessageButtons::kOk;
  if (context_.messages != nullptr) {
    const qtui::MessageResult r = context_.messages->ShowMessage(window_, "", text, BoxIcon(icon), buttons);
    // A Yes/No box answers true only for Yes, and an OK box answers true for OK.
    return r == qtui::MessageResult::kYes || r == qtui::MessageResult::kOk;
  }
  const bool right_to_left = context_.language != nullptr && context_.language->IsRightToLeft();
  // The fallback box uses the program title as its caption and takes the language's text
  // direction.
  qtui::QtMessageSink sink(language::Text(context_.lookup, console::texts::kAppTitle), right_to_left);
  std::unique_ptr<QMessageBox> box = sink.BuildBox(window_, "", text, BoxIcon(icon), buttons);
  box->setObjectName(QStringLiteral("console_message"));
  // topmost affects only the fallback box; the sink path does not receive it.
  if (topmost) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const int answer = box->exec();
  // A box closed any other way returns neither value, so the answer is false.
  return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

void QtConsoleUi::ShowMessage(const console::ConsoleMessage& message) {
  (void)Box(message.text, message.icon, message.topmost, /*question=*/false);
}

bool QtConsoleUi::AskYesNo(const console::ConsoleQuestion& question) {
  return Box(question.text, question.icon, question.topmost, /*question=*/true);
}

std::optional<fs::path> QtConsoleUi::ChooseFile(const console::FileRequest& request) {
  ModalScope modal(*this);
  // An injected chooser replaces the desktop dialog entirely.
  return choose_file_ ? choose_file_(window_, request) : DesktopFileDialog(window_, request);
}

std::optional<fs::path> QtConsoleUi::ChooseFolder(const fs::path& start) {
  ModalScope modal(*this);
  return context_.choose_folder ? context_.choose_folder(window_, QString(), start)
                                : BrowseForFolder(window_, QString(), start);
}

bool QtConsoleUi::RunDialog(console::ConsoleDialog& dialog) {
  ModalScope modal(*this);
  return RunConsoleDialog(dialog, context_, window_);
}

bool QtConsoleUi::RunRepair(console::RepairSession& session) {
  ModalScope modal(*this);
  return RunRepairProgress(session, context_, window_);
}

void QtConsoleUi::ShowAccountMenu() {
  if (hooks_ != nullptr) hooks_->ShowAccountMenu();
}

void QtConsoleUi::RaiseWindow() {
  if (hooks_ != nullptr) hooks_->RaiseWindow();
}

void QtConsoleUi::ShowNotifications(bool center) {
  if (hooks_ != nullptr) hooks_->ShowNotifications(center);
}

// False while no window is attached.
bool QtConsoleUi::NotificationsVisible() const { return hooks_ != nullptr && hooks_->NotificationsVisible(); }

}  // namespace kex::gatekeep::qt
