/*
 * Builds the Password Setup dialog: an upper half with the account tree and the shown account's
 * fields, and under it a scroll area that holds the caller's privilege sheet. Every edit, check
 * and button hands the change to PasswordSetupSession. After each step, ShowSession or ShowFields
 * draws the whole upper half again from the session, so the widgets keep no state of their own.
 * Commands that must ask the user go through a SetupQuestions: the one passed in or, when none is,
 * a SetupQuestionsView the dialog owns. A timer refreshes the tree until the profiles are
 * complete, and an application-wide event filter hides a revealed password or hint again.
 */
#include "keyledger/qt/password_setup_view.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "keyledger/qt/dialog_state_probe.h"
#include "keyledger/qt/email_list_view.h"
#include "keyledger/dialogs/dvr_lists_model.h"
#include "keyledger/qt/restriction_combo.h"
#include "keyledger/qt/setup_questions_view.h"
#include "keyledger/qt/setup_tree_model.h"
#include "keyledger/qt/view_support.h"
#include "keyledger/store/block_access.h"
#include "platform/text.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::NodeKind;
using dialogs::SetupMenu;
using dialogs::SetupNode;

// Interval in milliseconds at which the tree is refreshed while the session's profiles are still
// incomplete.
constexpr int kProfilePollMs = 500;

// With auto-default off, Enter in a box does not press the nearest button.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& text) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  return c;
}

// A box's text, set only when it differs (setting it moves the caret).
void SetText(QLineEdit& edit, const QString& text) {
  if (edit.text() != text) edit.setText(text);
}

void SetChecked(QCheckBox& box, bool on) {
  // Signals are blocked while the box mirrors the session, so a redraw runs no handler on its
  // state. The handlers in Connect listen to clicked, which only the user causes.
  const QSignalBlocker quiet(box);
  box.setChecked(on);
}

// One '*' per character: a length of 5 gives "*****".
QString Stars(std::size_t n) { return QString(static_cast<int>(n), QLatin1Char('*')); }

}  // namespace

// own_questions_ is made only when no questions are passed; questions_ then refers to it, and
// otherwise to the caller's object.
PasswordSetupView::PasswordSetupView(dialogs::PasswordSetupSession& session, dialogs::DialogServices& services,
                                     QWidget* sheet, QWidget* parent, dialogs::SetupQuestions* questions)
    : QDialog(parent),
      session_(session),
      services_(services),
      look_(services.Look()),
      own_questions_(questions == nullptr ? std::make_unique<SetupQuestionsView>(this, session, services) : nullptr),
      questions_(questions != nullptr ? *questions : *own_questions_),
      sheet_(sheet) {
  setObjectName("passwordSetup");
  setWindowTitle(TextOf(services_, "IDD_X61X_PWSET_DLG", "Password Setup"));

  auto* upper = new QWidget(this);
  upper->setObjectName("upperHalf");
  BuildUpperHalf(*upper);

  auto* frame = new QFrame(this);
  frame->setObjectName("sheetFrame");
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* frame_layout = new QVBoxLayout(frame);
  frame_layout->setContentsMargins(0, 0, 0, 0);
  // The privilege pages are never squeezed below what their boxes need: on
  // a small screen they scroll.
  sheet_scroll_ = new QScrollArea(frame);
  sheet_scroll_->setObjectName("sheetScroll");
  sheet_scroll_->setFrameShape(QFrame::NoFrame);
  sheet_scroll_->setWidgetResizable(true);
  // With no sheet the scroll area stays empty and the size below ignores it.
  if (sheet_) sheet_scroll_->setWidget(sheet_);
  frame_layout->addWidget(sheet_scroll_);
  frame->setMinimumHeight(120);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("splitter");
  // Neither half can be collapsed, and extra height goes to the sheet, since the upper half has
  // stretch 0.
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(upper);
  splitter->addWidget(frame);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);

  // Not a QDialogButtonBox: it would make OK the default button.
  QPushButton* ok = NewButton(this, "ok", TextOf(services_, "OK", "OK"));
  QPushButton* cancel = NewButton(this, "cancel", TextOf(services_, "Cancel", "Cancel"));
  connect(ok, &QPushButton::clicked, this, &PasswordSetupView::accept);
  connect(cancel, &QPushButton::clicked, this, &PasswordSetupView::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addLayout(buttons);
  ApplyLook(*this, look_);
  // Room for the tree and every page, within the screen.
  QSize size = sizeHint().expandedTo(QSize(780, 680));
  if (sheet_) size.setHeight(std::max(size.height(), upper->sizeHint().height() + sheet_->sizeHint().height() + 80));
  if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size());
  resize(size);

  Connect();
  ShowSession();
  profile_timer_.setInterval(kProfilePollMs);
  // Completeness is read before the refresh, so the refresh that shows complete profiles still
  // runs before the timer stops.
  connect(&profile_timer_, &QTimer::timeout, this, [this] {
    const bool complete = session_.ProfilesComplete();
    tree_model_->Refresh();
    SelectInTree();
    if (complete) profile_timer_.stop();
  });
  profile_timer_.start();
  probe_ = DialogStateProbe::FromEnvironment(*this, tree_);
}

PasswordSetupView::~PasswordSetupView() {
  // The filter is installed only while a clear text is shown.
  if (revealed_by_ != nullptr) qApp->removeEventFilter(this);
  // The sheet is the caller's.
  if (sheet_) {
    // takeWidget takes the sheet back from the scroll area, so it is not deleted with the dialog;
    // it is then hidden and unparented for its owner.
    sheet_scroll_->takeWidget();
    sheet_->hide();
    sheet_->setParent(nullptr);
  }
}

void PasswordSetupView::BuildUpperHalf(QWidget& upper) {
  // The model is parented to the dialog, not to the tree.
  tree_model_ = new SetupTreeModel(session_, this);
  tree_ = new QTreeView(&upper);
  tree_->setObjectName("tree");
  tree_->setModel(tree_model_);
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_->setMinimumWidth(200);

  id_ = NewEdit(&upper, "id", dialogs::kIdLimit, /*hidden=*/false);
  // Shown as one '*' per character, so that "->" can show the clear text.
  password_ = NewEdit(&upper, "password", dialogs::kPasswordLimit, /*hidden=*/false);
  password_->setReadOnly(true);
  hint_ = NewEdit(&upper, "hint", dialogs::kHintLimit, /*hidden=*/false);
  hint_->setReadOnly(true);
  show_password_ = NewButton(&upper, "showPassword", QStringLiteral("->"));
  show_hint_ = NewButton(&upper, "showHint", QStringLiteral("->"));
  // Just wide enough for "->" plus 16 px of padding.
  for (QPushButton* b : {show_password_, show_hint_}) b->setFixedWidth(b->fontMetrics().horizontalAdvance("->") + 16);
  level_ = NewEdit(&upper, "level", 64, /*hidden=*/false);
  level_->setReadOnly(true);

  disabled_ = NewCheck(&upper, "disabled", TextOf(services_, "IDC_PWSET_CHK_DISABLE", "Account is disabled"));
  expire_ = NewCheck(&upper, "expire", TextOf(services_, "IDC_X8050_CHK_VALID_TIME", "Expire in"));
  expire_days_ = NewEdit(&upper, "expireDays", 4, /*hidden=*/false);
  force_change_ = NewCheck(&upper, "forceChange",
                           TextOf(services_, "IDC_X8050_CHK_FORCE_CHANGE_PW", "Force password change at next login"));
  cannot_change_ = NewCheck(&upper, "cannotChange",
                            TextOf(services_, "IDC_X8050_CHK_CANNOT_CHANGE_PW", "User cannot change password"));
  inactive_ = NewCheck(&upper, "inactive",
                       TextOf(services_, "IDC_X8050_CHK_NOT_USE_TIME", "Disable account if user does not login after"));
  inactive_days_ = NewEdit(&upper, "inactiveDays", 4, /*hidden=*/false);
  for (QLineEdit* days : {expire_days_, inactive_days_}) {
    // Room for five digits plus 12 px.
    days->setFixedWidth(days->fontMetrics().horizontalAdvance("99999") + 12);
  }
  ir_remote_ = NewCheck(&upper, "irRemote",
                        TextOf(services_, "IDC_PWSET_CHK_REMOTE_CTRL", "Export this ID for IR Remote Control"));
  auto_login_ = NewCheck(&upper, "autoLogin",
                         TextOf(services_, "IDC_PWSET_CHK_AUTOLOAD", "Login this ID automatically (Single user mode)"));
  // The auto-login check is laid out and kept in step with the session, but it is not shown.
  auto_login_->hide();
  email_ = NewCheck(&upper, "email", TextOf(services_, "IDC_CHECK_EMAIL_ADDR", "E-Mail"));
  email_list_ = NewButton(&upper, "emailList", TextOf(services_, "IDC_BTN_FIRST_EMAIL", "E-Mail List"));
  valid_group_ = new RestrictionCombo(&upper);
  valid_group_->setObjectName("validGroup");
  group_setting_ = NewButton(&upper, "groupSetting", TextOf(services_, "IDC_BTN_REGION", "Group Setting"));
  new_ = NewButton(&upper, "new", TextOf(services_, "IDC_PWSET_BTN_NEW", "New"));
  remove_ = NewButton(&upper, "remove", TextOf(services_, "IDC_PWSET_BTN_REMOVE", "Remove"));
  search_ = NewButton(&upper, "search", TextOf(services_, "IDC_PWSET_BTN_FIND", "Search"));
  allow_removing_ = NewCheck(&upper, "allowRemoving",
                             TextOf(services_, "IDC_PASS_FS_CHK_REMOVE", "Allow removing password system"));
  case_sensitive_ = NewCheck(&upper, "caseSensitive", TextOf(services_, "IDC_PWSET_CHK_CASE_SENSITIVE",
                                                             "Make ID and passwords case-sensitive"));

  auto* fields = new QGridLayout();
  int row = 0;
  // Label in column 0, field in column 1, optional extra widget in column 2, then the next row.
  // whole_row and with_days span all three columns.
  auto labelled = [&](const QString& label, QWidget* field, QWidget* beside = nullptr) {
    fields->addWidget(new QLabel(label, &upper), row, 0);
    fields->addWidget(field, row, 1);
    if (beside != nullptr) fields->addWidget(beside, row, 2);
    ++row;
  };
  labelled(TextOf(services_, "ID", "ID :"), id_);
  labelled(TextOf(services_, "Password", "Password :"), password_, show_password_);
  labelled(TextOf(services_, "Hint", "Hint :"), hint_, show_hint_);
  labelled(TextOf(services_, "Level", "Level :"), level_);
  auto with_days = [&](QCheckBox* check, QLineEdit* days) {
    auto* line = new QHBoxLayout();
    line->addWidget(check);
    line->addWidget(days);
    line->addStretch(1);
    fields->addLayout(line, row++, 0, 1, 3);
  };
  auto whole_row = [&](QWidget* w) { fields->addWidget(w, row++, 0, 1, 3); };
  whole_row(disabled_);
  with_days(expire_, expire_days_);
  whole_row(force_change_);
  whole_row(cannot_change_);
  with_days(inactive_, inactive_days_);
  whole_row(ir_remote_);
  whole_row(auto_login_);
  auto* email_line = new QHBoxLayout();
  email_line->addWidget(email_);
  email_line->addWidget(email_list_);
  email_line->addStretch(1);
  fields->addLayout(email_line, row++, 0, 1, 3);
  auto* group_line = new QHBoxLayout();
  group_line->addWidget(valid_group_, 1);
  group_line->addWidget(group_setting_);
  fields->addWidget(new QLabel(TextOf(services_, "ValidGroup", "Valid Group:"), &upper), row, 0);
  fields->addLayout(group_line, row++, 1, 1, 2);
  auto* commands = new QHBoxLayout();
  commands->addWidget(new_);
  commands->addWidget(remove_);
  commands->addWidget(search_);
  commands->addStretch(1);
  fields->addLayout(commands, row++, 0, 1, 3);
  whole_row(allow_removing_);
  whole_row(case_sensitive_);
  fields->setColumnStretch(1, 1);
  // The stretch below the last row keeps the rows packed at the top.
  fields->setRowStretch(row, 1);

  auto* layout = new QHBoxLayout(&upper);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_, 1);
  layout->addLayout(fields, 1);
}

void PasswordSetupView::Connect() {
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // syncing_ is set while SelectInTree moves the current row, so a selection made by the
            // code is not taken as a user's pick.
            if (syncing_) return;
            if (const std::optional<SetupNode> node = tree_model_->NodeAt(current)) Pick(*node);
          });
  connect(tree_, &QTreeView::customContextMenuRequested, this, &PasswordSetupView::OpenContextMenu);
  // The level groups are open (also after the rows were made anew).
  auto expand_groups = [this] {
    // The first kGroups top-level rows are the level groups. A model reset collapses them, so they
    // are expanded again after every reset as well as once now.
    for (int g = 0; g < dialogs::PasswordSetupSession::kGroups; ++g) tree_->expand(tree_model_->index(g, 0));
  };
  connect(tree_model_, &QAbstractItemModel::modelReset, this, expand_groups);
  expand_groups();

  // textEdited fires only for user edits, not for SetText during a redraw, so the session's values
  // are not written back to itself.
  connect(id_, &QLineEdit::textEdited, this, [this](const QString& t) { session_.set_id(S(t)); });
  connect(expire_days_, &QLineEdit::textEdited, this, [this](const QString& t) { session_.set_expire_days(S(t)); });
  connect(inactive_days_, &QLineEdit::textEdited, this,
          [this](const QString& t) { session_.set_inactive_days(S(t)); });
  // Each check sends only user clicks to the session and then redraws every field, since one
  // change can alter others, such as the enabled state of the days boxes.
  auto check = [this](QCheckBox* box, auto edit) {
    connect(box, &QCheckBox::clicked, this, [this, edit](bool on) {
      edit(on);
      ShowFields();
    });
  };
  check(disabled_, [this](bool on) { session_.SetDisabled(on, questions_); });
  check(expire_, [this](bool on) { session_.SetExpire(on); });
  check(force_change_, [this](bool on) { session_.SetForceChange(on); });
  check(cannot_change_, [this](bool on) { session_.SetCannotChange(on); });
  check(inactive_, [this](bool on) { session_.SetInactive(on); });
  check(ir_remote_, [this](bool on) { session_.SetIrRemote(on, questions_); });
  check(auto_login_, [this](bool on) { session_.SetAutoLogin(on); });
  // The email check keeps the current address text; only the email-list editor changes that text.
  check(email_, [this](bool on) { session_.SetEmail(on, session_.shown().email_text); });
  check(allow_removing_, [this](bool on) { session_.SetAllowRemoving(on); });
  check(case_sensitive_, [this](bool on) { session_.SetCaseSensitive(on); });
  connect(valid_group_, &RestrictionCombo::choiceChanged, this, [this](int mode, int number) {
    session_.SetRestriction(static_cast<uint16_t>(mode), number);
    ShowFields();
  });

  connect(show_password_, &QPushButton::clicked, this, [this] { Reveal(false, show_password_); });
  connect(show_hint_, &QPushButton::clicked, this, [this] { Reveal(true, show_hint_); });
  connect(email_list_, &QPushButton::clicked, this, &PasswordSetupView::OpenEmailList);
  connect(group_setting_, &QPushButton::clicked, this, [this] {
    // Session commands that may ask questions or refuse go through Finish, which redraws and shows
    // any message.
    Finish(session_.GroupSetting(questions_));
  });
  connect(new_, &QPushButton::clicked, this, [this] { Finish(session_.New(questions_)); });
  connect(remove_, &QPushButton::clicked, this, [this] { Finish(session_.Remove(questions_)); });
  connect(search_, &QPushButton::clicked, this, [this] { Finish(session_.Find(questions_)); });
}

// ---- showing the session -----------------------------------------------------

void PasswordSetupView::ShowSession() {
  tree_model_->Refresh();
  SelectInTree();
  ShowFields();
}

void PasswordSetupView::SelectInTree() {
  // Nothing is done when the tree already shows the session's selection, which also avoids
  // scrolling again.
  const QModelIndex at = tree_model_->IndexOf(session_.selected());
  if (tree_->currentIndex() == at) return;
  syncing_ = true;
  tree_->setCurrentIndex(at);
  if (at.isValid()) tree_->scrollTo(at);
  syncing_ = false;
}

void PasswordSetupView::ShowFields() {
  const dialogs::ShownFields& f = session_.shown();
  // An account is shown when shown_account() is not negative; ID editing is a separate rule of the
  // session.
  const bool shown = session_.shown_account() >= 0;
  const bool editable = session_.IdEditable();
  SetText(*id_, Q(f.id));
  // While a clear text is shown, the password and hint boxes are left as they are; Conceal clears
  // revealed_by_ and then puts the stars back.
  if (revealed_by_ == nullptr) {
    SetText(*password_, Stars(session_.ShownPasswordLength()));
    SetText(*hint_, Stars(session_.ShownHintLength()));
  }
  SetText(*level_, Q(session_.ShownLevelText()));
  SetChecked(*disabled_, f.disabled);
  SetChecked(*expire_, f.expire);
  SetText(*expire_days_, Q(f.expire_days));
  SetChecked(*force_change_, f.force_change);
  SetChecked(*cannot_change_, f.cannot_change);
  SetChecked(*inactive_, f.inactive);
  SetText(*inactive_days_, Q(f.inactive_days));
  SetChecked(*ir_remote_, f.ir_remote);
  SetChecked(*auto_login_, f.auto_login);
  SetChecked(*email_, f.email);
  {
    // The list is made for the account shown: one limited to a single DVR
    // sees that DVR as an entry of its own.
    const QSignalBlocker quiet(*valid_group_);
    // The choices are built again for each account, with signals blocked so that filling and
    // selecting the list does not count as a user's choice. The list is only selected when an
    // account is shown.
    valid_group_->SetChoices(dialogs::RestrictionChoices(session_.dvrs(), session_.groups(), f.dvr_mode, f.dvr_number,
                                                         [this](std::string_view key) { return services_.Text(key); }));
    if (shown) valid_group_->Select(f.dvr_mode, f.dvr_number);
  }
  SetChecked(*allow_removing_, session_.allow_removing());
  SetChecked(*case_sensitive_, session_.case_sensitive());

  for (QWidget* w : std::initializer_list<QWidget*>{id_, disabled_, expire_, force_change_, cannot_change_, inactive_,
                                                    ir_remote_, auto_login_, email_, email_list_, valid_group_}) {
    w->setEnabled(editable);
  }
  // The days boxes need both editing rights and their own check ticked.
  expire_days_->setEnabled(editable && f.expire);
  inactive_days_->setEnabled(editable && f.inactive);
  for (QWidget* w : std::initializer_list<QWidget*>{password_, hint_, show_password_, show_hint_, level_}) {
    w->setEnabled(shown);
  }
  new_->setEnabled(session_.CanAdd());
  remove_->setEnabled(session_.CanRemove());
}

void PasswordSetupView::Finish(const dialogs::SetupStep& step) {
  ShowSession();
  // The dialog is redrawn first, so the message appears over the current state.
  if (step.message) ShowDialogMessage(this, *step.message, look_);
}

bool PasswordSetupView::Pick(const SetupNode& node) {
  // Any clear text is hidden before the selection changes. The return value tells OpenContextMenu
  // whether the row was taken.
  Conceal();
  const dialogs::SetupStep step = session_.Select(node);
  // A refusal keeps the account shown: the tree goes back to it.
  Finish(step);
  return step.done;
}

// ---- the context menu ---------------------------------------------------------

std::unique_ptr<QMenu> PasswordSetupView::NewContextMenu(const std::optional<SetupNode>& at) {
  const SetupMenu m = session_.Menu(at);
  // No menu at all for kNone; the caller then skips exec.
  if (m.kind == SetupMenu::Kind::kNone) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName("setupMenu");
  auto item = [this](QMenu& into, const char* key, const char* english, bool enabled, std::function<void()> run) {
    QAction* a = into.addAction(TextOf(services_, key, english));
    a->setEnabled(enabled);
    // Queued, so the command runs after exec has returned and the menu is gone, and its own
    // dialogs do not open from inside the menu.
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); }, Qt::QueuedConnection);
  };
  // Profile rows get only apply, copy and paste. Level rows stop after add and find. The other
  // rows add remove and change password, and account rows alone add the group and per-account
  // apply items.
  if (m.kind == SetupMenu::Kind::kProfile) {
    item(*menu, "ID_PWSET_APPLY_SETTING_TO_DVR", "Apply setting to other DVR(s)", m.apply_to_dvrs,
         [this] { Finish(session_.ApplyToOtherDvrs(questions_)); });
    menu->addSeparator();
    item(*menu, "Copy", "Copy", m.copy, [this] {
      session_.CopyProfile();
      ShowSession();
    });
    item(*menu, "Paste", "Paste", m.paste, [this] { Finish(session_.PasteProfile(questions_)); });
    return menu;
  }
  item(*menu, "ID_PWSET_MENU_NEW", "Add New Account", m.add, [this] { Finish(session_.New(questions_)); });
  item(*menu, "ID_PWSET_MENU_FIND", "Find Specific Account", m.find, [this] { Finish(session_.Find(questions_)); });
  if (m.kind == SetupMenu::Kind::kLevel) return menu;
  item(*menu, "ID_PWSET_MENU_REMOVE", "Remove This Account", m.remove,
       [this] { Finish(session_.Remove(questions_)); });
  item(*menu, "ID_X8050_PWSET_MENU_CHANGEPW", "Change Password", m.change_password,
       [this] { Finish(session_.ChangePassword(questions_)); });
  if (m.kind != SetupMenu::Kind::kAccount) return menu;
  menu->addSeparator();
  item(*menu, "ID_PWSET_APPLY_GROUP", "Apply setting to group", m.apply_to_group,
       [this] { Finish(session_.ApplyToGroup(questions_)); });
  QMenu* to = menu->addMenu(TextOf(services_, "ID_PWSET_APPLY_SETTING_TO", "Apply setting to"));
  to->setObjectName("applyTo");
  to->setEnabled(!m.apply_to.empty());
  // Each entry pairs an index for ApplyTo with the ID shown as the item text; index = index copies
  // the binding into the lambda.
  for (const auto& [index, id] : m.apply_to) {
    QAction* a = to->addAction(Q(id));
    connect(
        a, &QAction::triggered, this, [this, index = index] { Finish(session_.ApplyTo(index, questions_)); },
        Qt::QueuedConnection);
  }
  return menu;
}

void PasswordSetupView::OpenContextMenu(const QPoint& pos) {
  // A click on empty space gives no node, and the menu is built for that case.
  std::optional<SetupNode> at = tree_model_->NodeAt(tree_->indexAt(pos));
  // The row under the button is selected first; a refusal shows no menu.
  if (at && !(*at == session_.selected()) && !Pick(*at)) return;
  // pos is in viewport coordinates, so it is mapped to global coordinates for exec.
  if (std::unique_ptr<QMenu> menu = NewContextMenu(at)) menu->exec(tree_->viewport()->mapToGlobal(pos));
}

// ---- showing a password or hint in clear ------------------------------------------

void PasswordSetupView::Reveal(bool hint, QWidget* button) {
  Conceal();
  // The session may ask for the password again through questions_ and gives no value when the
  // answer is refused or cancelled.
  const std::optional<std::string> clear = session_.Reveal(hint, questions_);
  // Redrawn before the clear text is set, since ShowFields would otherwise put stars back while
  // revealed_by_ is null.
  ShowFields();
  if (!clear) return;
  (hint ? hint_ : password_)->setText(Q(*clear));
  revealed_by_ = button;
  // Installed on the application so key presses and focus changes in any widget reach eventFilter.
  qApp->installEventFilter(this);
}

void PasswordSetupView::Conceal() {
  if (revealed_by_ == nullptr) return;
  revealed_by_ = nullptr;
  qApp->removeEventFilter(this);
  ShowFields();
}

bool PasswordSetupView::eventFilter(QObject* watched, QEvent* event) {
  // The clear text lasts until a key is pressed or another widget takes the
  // focus (the "->" getting it back after the re-check dialog does not count).
  if (revealed_by_ != nullptr) {
    // Any key press hides the clear text. So does the focus moving to another widget of this
    // dialog. Events always go on to the base class, so nothing is swallowed.
    if (event->type() == QEvent::KeyPress) {
      Conceal();
    } else if (event->type() == QEvent::FocusIn && watched != revealed_by_ && watched->isWidgetType() &&
               static_cast<QWidget*>(watched)->window() == this) {
      Conceal();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void PasswordSetupView::OpenEmailList() {
  const dialogs::ShownFields& f = session_.shown();
  // Returns when no account is shown and also for account 0.
  if (session_.shown_account() <= 0) return;
  auto test_mail = [this](const std::string& address_text) {
    // The test mail uses the stored ID and password of the shown account with the address text as
    // typed in the editor, before it is saved.
    const AccountRecord& r = session_.account(session_.shown_account()).now;
    services_.SendMail({dialogs::MailRecord{std::string(keyledger::IdOf(r)),
                                            std::string(platform::text::FieldView(r.password)), address_text}});
  };
  EmailListView editor(f.email_text, test_mail, LookupOf(services_), this);
  editor.setObjectName("emailListEditor");
  ApplyLook(editor, look_);
  // Only Accepted saves the text, and the email check keeps its state; the fields are redrawn
  // either way.
  if (editor.exec() == QDialog::Accepted) session_.SetEmail(session_.shown().email, editor.text());
  ShowFields();
}

// ---- closing -------------------------------------------------------------------------

void PasswordSetupView::accept() {
  Conceal();
  // The session decides whether OK may close: when done, the dialog closes as Accepted; otherwise
  // Finish shows the refusal and the dialog stays open.
  const dialogs::SetupStep step = session_.Ok();
  if (step.done) {
    QDialog::accept();
    return;
  }
  Finish(step);
}

// True only when the dialog was closed with an accepted OK; the sheet stays the caller's.
bool RunPasswordSetupWindow(QWidget* parent, dialogs::PasswordSetupSession& session,
                            dialogs::DialogServices& services, QWidget* sheet) {
  PasswordSetupView view(session, services, sheet, parent);
  ApplyLook(view, services.Look());
  return view.exec() == QDialog::Accepted;
}

}  // namespace kex::keyledger::qt
