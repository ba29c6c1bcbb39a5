// The Password Setup window: the account editor of the library. Its upper
// half shows the tree of accounts by level (SetupTreeModel) and the fields of
// the account selected; its lower half holds the privilege sheet the caller
// passes in. Every rule is PasswordSetupSession's: the window forwards each
// edit and command to the session and then shows the session again (its
// tree, selection, shown fields and which buttons may be pressed).
//
// - A tree selection the session refuses (a field of the account shown is
//   wrong) puts the selection back and shows the session's message.
// - The right button first selects the row under it, then shows the menu of
//   session.Menu(); greyed items are the session's.
// - "->" beside the password or hint shows it in clear (after the re-check
//   of a locked account) until the next key press or focus change.
// - OK runs session.Ok(): accepted when done, else its message is shown and
//   the window stays. Cancel, Escape and closing reject without touching the
//   store. No button is the default: Enter in a box presses nothing.
// - With KEX_DIALOG_STATE_FILE set, a DialogStateProbe writes what the
//   window (or its open child dialog) shows to that file.
//
// Object names: "passwordSetup" (the window), "tree", "id", "password",
// "showPassword", "hint", "showHint", "level", "disabled", "expire",
// "expireDays", "forceChange", "cannotChange", "inactive", "inactiveDays",
// "irRemote", "autoLogin" (hidden), "email", "emailList", "validGroup",
// "groupSetting", "new", "remove", "search", "allowRemoving",
// "caseSensitive", "splitter", "sheetFrame", "ok", "cancel"; the context
// menu is "setupMenu" while open.
//
// Ownership: `session`, `services` and `questions` (when given) must outlive
// the window. `sheet` (may be null: an empty frame) is shown in the lower
// half but stays the caller's: the window gives it back, hidden and without
// parent, when it is destroyed. Thread-safety: GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/password_setup_session.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTreeView;

namespace kex::keyledger::qt {

class DialogStateProbe;
class RestrictionCombo;
class SetupTreeModel;

class PasswordSetupView final : public QDialog {
  Q_OBJECT

 public:
  // `questions`: who answers the session's questions; null: the window's own
  // dialogs (SetupQuestionsView).
  PasswordSetupView(dialogs::PasswordSetupSession& session, dialogs::DialogServices& services, QWidget* sheet,
                    QWidget* parent = nullptr, dialogs::SetupQuestions* questions = nullptr);
  ~PasswordSetupView() override;

  void accept() override;

  SetupTreeModel& tree_model() { return *tree_model_; }
  // The context menu at `at` (nullopt: empty space) as the session has it;
  // null when no menu is shown there. A triggered action runs its command
  // from the event loop (queued), once the menu has closed. The caller owns
  // the menu.
  std::unique_ptr<QMenu> NewContextMenu(const std::optional<dialogs::SetupNode>& at);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildUpperHalf(QWidget& upper);
  void Connect();
  // Everything from the session: the tree's rows and selection, the fields
  // and the buttons.
  void ShowSession();
  void ShowFields();
  void SelectInTree();
  // A command's outcome: its message, then the session shown again.
  void Finish(const dialogs::SetupStep& step);
  // The user picked a row: true when the session selected it.
  bool Pick(const dialogs::SetupNode& node);
  void OpenContextMenu(const QPoint& pos);
  void Reveal(bool hint, QWidget* button);
  void Conceal();
  void OpenEmailList();

  dialogs::PasswordSetupSession& session_;
  dialogs::DialogServices& services_;
  dialogs::LanguageLook look_;
  std::unique_ptr<dialogs::SetupQuestions> own_questions_;
  dialogs::SetupQuestions& questions_;
  QPointer<QWidget> sheet_;
  QScrollArea* sheet_scroll_ = nullptr;  // holds the sheet
  SetupTreeModel* tree_model_ = nullptr;
  QTreeView* tree_ = nullptr;
  QLineEdit* id_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPushButton* show_password_ = nullptr;
  QLineEdit* hint_ = nullptr;
  QPushButton* show_hint_ = nullptr;
  QLineEdit* level_ = nullptr;
  QCheckBox* disabled_ = nullptr;
  QCheckBox* expire_ = nullptr;
  QLineEdit* expire_days_ = nullptr;
  QCheckBox* force_change_ = nullptr;
  QCheckBox* cannot_change_ = nullptr;
  QCheckBox* inactive_ = nullptr;
  QLineEdit* inactive_days_ = nullptr;
  QCheckBox* ir_remote_ = nullptr;
  QCheckBox* auto_login_ = nullptr;
  QCheckBox* email_ = nullptr;
  QPushButton* email_list_ = nullptr;
  RestrictionCombo* valid_group_ = nullptr;
  QPushButton* group_setting_ = nullptr;
  QPushButton* new_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* search_ = nullptr;
  QCheckBox* allow_removing_ = nullptr;
  QCheckBox* case_sensitive_ = nullptr;
  // Profiles arrive from the backend's loader while the window is open: the
  // tree looks for them until the session has them all.
  QTimer profile_timer_;
  bool syncing_ = false;            // the window moves the tree's selection itself
  QWidget* revealed_by_ = nullptr;  // the "->" whose text is shown in clear
  std::unique_ptr<DialogStateProbe> probe_;
};

// Runs the window modally over `parent` (may be null) in the services'
// language look. True when it closed with OK (the session committed).
bool RunPasswordSetupWindow(QWidget* parent, dialogs::PasswordSetupSession& session,
                            dialogs::DialogServices& services, QWidget* sheet);

}  // namespace kex::keyledger::qt
