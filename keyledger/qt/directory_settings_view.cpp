/*
 * Qt view over DirectorySettingsModel: server, bind, container and synchronisation settings, plus
 * a table that gives each directory group a level. Edits flow in one direction. Widget signals
 * call the model's setters, and ShowForm, ShowRows and ShowBusy copy the model back into the
 * widgets. Blocked signals, or comparing text first, keep that copying from echoing back into the
 * model. Listing groups and synchronising call the backend on worker_, and the result is applied
 * on the GUI thread. While work is pending, the commands and OK/Cancel are disabled and their
 * handlers return early. accept saves through the model and closes only when Save reports success.
 */
#include "keyledger/qt/directory_settings_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "keyledger/qt/dialog_state_probe.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::DirectoryField;
using dialogs::DirectoryText;
using directory::TlsMode;

// Column indices of the groups tree; the level column holds a combo box per row.
constexpr int kNameColumn = 0;
constexpr int kDnColumn = 1;
constexpr int kLevelColumn = 2;

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Without auto-default, a focused button here does not become the dialog's default, so Return
  // does not press it.
  b->setAutoDefault(false);
  return b;
}

// A note under a field: wrapped, shown only when it applies.
QLabel* NewNote(QWidget* parent, const char* name, const QString& text, bool warning) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setWordWrap(true);
  // Model text is shown literally and never parsed as rich text.
  l->setTextFormat(Qt::PlainText);
  if (warning) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(160, 0, 0));
    l->setPalette(p);
  }
  return l;
}

// A box's text, set only when it differs (setting it moves the caret); a
// text set here shows from its start.
void SetText(QLineEdit& edit, const QString& text) {
  // ShowForm runs after every combo or check change, so re-setting unchanged text would jump the
  // caret of a box being typed in. setText does not emit textEdited, so this does not reach the
  // model.
  if (edit.text() == text) return;
  edit.setText(text);
  edit.setCursorPosition(0);
}

template <typename Check>
void SetChecked(Check& box, bool on) {
  // Blocking toggled keeps a model-driven change from calling the setter, which in turn would call
  // ShowForm again.
  const QSignalBlocker quiet(box);
  box.setChecked(on);
}

// Rows of label and field in a group box.
class FormBox {
 public:
  FormBox(QWidget* parent, const QString& title) : box_(new QGroupBox(title, parent)), grid_(new QGridLayout(box_)) {
    // Column 1 takes the spare width, so fields grow and labels do not.
    grid_->setColumnStretch(1, 1);
  }
  void Row(const QString& label, QWidget* field, QWidget* beside = nullptr) {
    auto* l = new QLabel(label, box_);
    l->setBuddy(field);
    grid_->addWidget(l, row_, 0);
    // A field with nothing beside it spans columns 1 and 2, so it lines up with rows that carry a
    // button.
    grid_->addWidget(field, row_, 1, 1, beside != nullptr ? 1 : 2);
    if (beside != nullptr) grid_->addWidget(beside, row_, 2);
    ++row_;
  }
  void Whole(QWidget* w) { grid_->addWidget(w, row_++, 0, 1, 3); }
  void Whole(QLayout* l) { grid_->addLayout(l, row_++, 0, 1, 3); }
  QGroupBox* box() const { return box_; }

 private:
  QGroupBox* box_;
  QGridLayout* grid_;
  int row_ = 0;
};

}  // namespace

DirectorySettingsView::DirectorySettingsView(dialogs::DirectorySettingsModel& model,
                                             dialogs::DirectoryBackend& backend, dialogs::DialogServices& services,
                                             QWidget* parent)
    : QDialog(parent), model_(model), backend_(backend), look_(services.Look()) {
  setObjectName("directorySettings");
  setWindowTitle(Q(model_.Text(DirectoryText::kTitle)));

  auto* form = new QVBoxLayout();
  form->addWidget(NewServerBox());
  form->addWidget(NewBindBox());
  form->addWidget(NewContainersBox());
  form->addWidget(NewSyncBox());
  form->addStretch(1);
  auto* panes = new QHBoxLayout();
  panes->addLayout(form, 0);
  panes->addWidget(NewGroupsBox(), 1);

  QDialogButtonBox* buttons = NewOkCancelBox(*this, services);
  ok_ = buttons->findChild<QPushButton*>("ok");
  cancel_ = buttons->findChild<QPushButton*>("cancel");

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(panes, 1);
  layout->addWidget(buttons);
  ApplyLook(*this, look_);
  // Room for the groups' DNs, within the screen.
  QSize size = sizeHint().expandedTo(QSize(1000, 0));
  if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size());
  resize(size);

  // The widgets exist before they are connected and filled. The probe comes last, once groups_
  // exists.
  Connect();
  ShowForm();
  ShowRows();
  ShowBusy();
  probe_ = DialogStateProbe::FromEnvironment(*this, groups_);
}

DirectorySettingsView::~DirectorySettingsView() {
  // The worker's queued answer dies with this object; the worker must not.
  if (worker_.joinable()) worker_.join();
}

// ---- building ----------------------------------------------------------------

QWidget* DirectorySettingsView::NewServerBox() {
  FormBox box(this, Q(model_.Text(DirectoryText::kServerSection)));
  QWidget* parent = box.box();
  server_ = NewEdit(parent, "server", dialogs::kDirectoryServerLimit, /*hidden=*/false);
  server_->setMinimumWidth(server_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30);
  port_ = NewEdit(parent, "port", 5, /*hidden=*/false);
  // The width of six nines plus 12 px padding fits the five-character limit with room to spare.
  port_->setFixedWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("999999")) + 12);
  tls_ = new QComboBox(parent);
  tls_->setObjectName("tls");
  // In TlsMode order.
  for (DirectoryText t : {DirectoryText::kTlsStartTls, DirectoryText::kTlsLdaps, DirectoryText::kTlsPlain}) {
    tls_->addItem(Q(model_.Text(t)));
  }
  ca_file_ = NewEdit(parent, "caFile", dialogs::kCaFileLimit, /*hidden=*/false);
  ca_file_->setPlaceholderText(Q(model_.Text(DirectoryText::kCaPlaceholder)));
  browse_ca_ = NewButton(parent, "browseCa", Q(model_.Text(DirectoryText::kBrowse)));
  plain_warning_ = NewNote(parent, "plainWarning", Q(model_.Text(DirectoryText::kPlainWarning)), /*warning=*/true);

  box.Row(Q(model_.Text(DirectoryText::kServer)), server_);
  box.Row(Q(model_.Text(DirectoryText::kPort)), port_);
  box.Row(Q(model_.Text(DirectoryText::kSecurity)), tls_);
  box.Row(Q(model_.Text(DirectoryText::kCaFile)), ca_file_, browse_ca_);
  box.Whole(plain_warning_);
  return box.box();
}

QWidget* DirectorySettingsView::NewBindBox() {
  FormBox box(this, Q(model_.Text(DirectoryText::kBindSection)));
  QWidget* parent = box.box();
  bind_user_ = new QRadioButton(Q(model_.Text(DirectoryText::kBindUser)), parent);
  bind_user_->setObjectName("bindUser");
  bind_current_ = new QRadioButton(Q(model_.Text(DirectoryText::kBindCurrent)), parent);
  bind_current_->setObjectName("bindCurrent");
  // The group keeps the two radios exclusive, so checking one unchecks the other and fires its
  // toggled(false).
  auto* group = new QButtonGroup(parent);
  group->addButton(bind_user_);
  group->addButton(bind_current_);
  kerberos_note_ = NewNote(parent, "kerberosNote", Q(model_.Text(DirectoryText::kKerberosNote)), /*warning=*/false);
  user_ = NewEdit(parent, "user", dialogs::kDirectoryUserLimit, /*hidden=*/false);
  password_ = NewEdit(parent, "password", dialogs::kDirectoryPasswordLimit, /*hidden=*/true);
  box.Whole(bind_user_);
  box.Whole(bind_current_);
  box.Whole(kerberos_note_);
  box.Row(Q(model_.Text(DirectoryText::kUser)), user_);
  box.Row(Q(model_.Text(DirectoryText::kPassword)), password_);
  return box.box();
}

QWidget* DirectorySettingsView::NewContainersBox() {
  FormBox box(this, Q(model_.Text(DirectoryText::kContainersSection)));
  QWidget* parent = box.box();
  users_base_ = NewEdit(parent, "usersBase", dialogs::kUsersContainerLimit, /*hidden=*/false);
  groups_base_ = NewEdit(parent, "groupsBase", dialogs::kGroupsContainerLimit, /*hidden=*/false);
  for (QLineEdit* e : {users_base_, groups_base_}) e->setPlaceholderText(Q(model_.Text(DirectoryText::kBasePlaceholder)));
  box.Row(Q(model_.Text(DirectoryText::kUsersBase)), users_base_);
  box.Row(Q(model_.Text(DirectoryText::kGroupsBase)), groups_base_);
  return box.box();
}

QWidget* DirectorySettingsView::NewSyncBox() {
  FormBox box(this, Q(model_.Text(DirectoryText::kSyncSection)));
  QWidget* parent = box.box();
  automatic_ = new QCheckBox(Q(model_.Text(DirectoryText::kAutomatic)), parent);
  automatic_->setObjectName("automatic");
  interval_ = new QSpinBox(parent);
  interval_->setObjectName("interval");
  // The same 1 to 255 bounds are used when ShowForm parses the model's interval text.
  interval_->setRange(1, 255);
  interval_->setSuffix(Q(model_.Text(DirectoryText::kMinutesSuffix)));
  directory_mode_ = new QCheckBox(Q(model_.Text(DirectoryText::kDirectoryMode)), parent);
  directory_mode_->setObjectName("directoryMode");
  sync_now_ = NewButton(parent, "syncNow", Q(model_.Text(DirectoryText::kSyncNow)));
  // Stays empty until a synchronisation starts.
  sync_result_ = NewNote(parent, "syncResult", QString(), /*warning=*/false);

  auto* every = new QHBoxLayout();
  every->addWidget(automatic_);
  every->addWidget(interval_);
  every->addStretch(1);
  box.Whole(every);
  box.Whole(directory_mode_);
  auto* now = new QHBoxLayout();
  now->addWidget(sync_now_);
  now->addWidget(sync_result_, 1);
  box.Whole(now);
  return box.box();
}

QWidget* DirectorySettingsView::NewGroupsBox() {
  auto* box = new QGroupBox(Q(model_.Text(DirectoryText::kGroupsSection)), this);
  groups_ = new QTreeWidget(box);
  groups_->setObjectName("groups");
  groups_->setColumnCount(3);
  groups_->setHeaderLabels({Q(model_.Text(DirectoryText::kColumnName)), Q(model_.Text(DirectoryText::kColumnDn)),
                            Q(model_.Text(DirectoryText::kColumnLevel))});
  groups_->setRootIsDecorated(false);
  groups_->setUniformRowHeights(true);
  groups_->setSelectionMode(QAbstractItemView::SingleSelection);
  groups_->setMinimumSize(460, 260);
  groups_->header()->setStretchLastSection(false);
  // The DN stretches, the level column fits its combo, and the name column starts at 150 px.
  groups_->header()->setSectionResizeMode(kDnColumn, QHeaderView::Stretch);
  groups_->header()->setSectionResizeMode(kLevelColumn, QHeaderView::ResizeToContents);
  groups_->setColumnWidth(kNameColumn, 150);
  list_groups_ = NewButton(box, "listGroups", Q(model_.Text(DirectoryText::kListGroups)));
  list_busy_ = new QLabel(Q(model_.Text(DirectoryText::kListing)), box);
  list_busy_->setObjectName("listBusy");

  auto* commands = new QHBoxLayout();
  commands->addWidget(list_groups_);
  commands->addWidget(list_busy_);
  commands->addStretch(1);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(groups_, 1);
  layout->addLayout(commands);
  return box;
}

void DirectorySettingsView::Connect() {
  // Binds a box's textEdited, which only the user's typing emits, to a model setter given as a
  // member pointer.
  auto edit = [this](QLineEdit* box, void (dialogs::DirectorySettingsModel::*set)(std::string_view)) {
    connect(box, &QLineEdit::textEdited, this, [this, set](const QString& t) { (model_.*set)(S(t)); });
  };
  edit(server_, &dialogs::DirectorySettingsModel::set_server);
  edit(port_, &dialogs::DirectorySettingsModel::set_port_text);
  edit(ca_file_, &dialogs::DirectorySettingsModel::set_ca_file);
  edit(user_, &dialogs::DirectorySettingsModel::set_user);
  edit(password_, &dialogs::DirectorySettingsModel::set_password);
  edit(users_base_, &dialogs::DirectorySettingsModel::set_users_container);
  edit(groups_base_, &dialogs::DirectorySettingsModel::set_groups_container);
  // activated fires only on a user choice, never on ShowForm's setCurrentIndex. ShowForm follows
  // because the TLS mode decides the CA file's enabled state and the plain warning.
  connect(tls_, &QComboBox::activated, this, [this](int index) {
    model_.set_tls(static_cast<TlsMode>(index));
    ShowForm();
  });
  connect(browse_ca_, &QPushButton::clicked, this, &DirectorySettingsView::ChooseCaFile);
  // Only bind_current_ is watched. Choosing bindUser unchecks it through the exclusive group,
  // which sends false here.
  connect(bind_current_, &QRadioButton::toggled, this, [this](bool on) {
    model_.set_current_credentials(on);
    ShowForm();
  });
  connect(automatic_, &QCheckBox::toggled, this, [this](bool on) {
    model_.set_automatic(on);
    ShowForm();
  });
  // The model keeps the interval as text, so the number is converted back.
  connect(interval_, &QSpinBox::valueChanged, this,
          [this](int minutes) { model_.set_interval_text(std::to_string(minutes)); });
  connect(directory_mode_, &QCheckBox::toggled, this, [this](bool on) { model_.set_directory_mode(on); });
  connect(list_groups_, &QPushButton::clicked, this, &DirectorySettingsView::ListGroups);
  connect(sync_now_, &QPushButton::clicked, this, &DirectorySettingsView::SynchroniseNow);
}

// ---- showing the model ---------------------------------------------------------

void DirectorySettingsView::ShowForm() {
  const dialogs::DirectoryForm& f = model_.form();
  SetText(*server_, Q(f.server));
  SetText(*port_, Q(f.port_text));
  tls_->setCurrentIndex(static_cast<int>(f.tls));
  SetText(*ca_file_, Q(f.ca_file));
  SetChecked(*bind_user_, !f.current_credentials);
  SetChecked(*bind_current_, f.current_credentials);
  SetText(*user_, Q(f.user));
  SetText(*password_, Q(f.password));
  password_->setPlaceholderText(Q(model_.PasswordPlaceholder()));
  SetText(*users_base_, Q(f.users_container));
  SetText(*groups_base_, Q(f.groups_container));
  SetChecked(*automatic_, f.automatic);
  // Text that does not parse within 1 to 255, such as "0" or "abc", leaves the spin box at its
  // previous value.
  if (const std::optional<int> minutes = dialogs::ParseNumberIn(f.interval_text, 1, 255)) {
    const QSignalBlocker quiet(*interval_);
    interval_->setValue(*minutes);
  }
  SetChecked(*directory_mode_, f.directory_mode);

  // Enabled and visible states are recomputed on each call from the model's current form.
  ca_file_->setEnabled(model_.ca_file_enabled());
  browse_ca_->setEnabled(model_.ca_file_enabled());
  plain_warning_->setVisible(model_.plain_warning());
  kerberos_note_->setVisible(model_.kerberos_note());
  user_->setEnabled(model_.credentials_enabled());
  password_->setEnabled(model_.credentials_enabled());
  interval_->setEnabled(model_.interval_enabled());
}

void DirectorySettingsView::ShowRows() {
  // clear deletes the old items and their level combos. Rows are rebuilt whole, named level0,
  // level1 and so on.
  groups_->clear();
  const std::vector<std::string> levels = model_.LevelChoices();
  const std::vector<dialogs::GroupMapRow>& rows = model_.rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* item = new QTreeWidgetItem(groups_, QStringList{Q(model_.RowName(i)), Q(model_.RowDn(i))});
    item->setToolTip(kNameColumn, Q(rows[i].guid_text));
    item->setToolTip(kDnColumn, Q(model_.RowDn(i)));
    auto* level = new QComboBox(groups_);
    level->setObjectName(QStringLiteral("level%1").arg(i));
    for (const std::string& text : levels) level->addItem(Q(text));
    // level_code is used directly as the combo index, so LevelChoices must be ordered by code.
    level->setCurrentIndex(rows[i].level_code);
    // The combo index is passed as the level code. Row i stays valid because any change to the
    // rows goes through ShowRows, which rebuilds every combo.
    connect(level, &QComboBox::activated, this, [this, i](int code) { model_.SetLevel(i, code); });
    groups_->setItemWidget(item, kLevelColumn, level);
  }
}

void DirectorySettingsView::ShowBusy() {
  // All four buttons are disabled while work runs. The listing label appears only for a group
  // listing, never for a sync.
  const bool idle = !busy();
  list_groups_->setEnabled(idle);
  sync_now_->setEnabled(idle);
  ok_->setEnabled(idle);
  cancel_->setEnabled(idle);
  list_busy_->setVisible(work_ == Work::kListing);
}

void DirectorySettingsView::Tell(const dialogs::DialogMessage& message, std::optional<DirectoryField> focus) {
  ShowDialogMessage(this, message, look_);
  // When a field is named, focus moves there and its text is selected so the user can type over
  // it.
  if (!focus) return;
  QLineEdit* box = nullptr;
  switch (*focus) {
    case DirectoryField::kServer: box = server_; break;
    case DirectoryField::kPort: box = port_; break;
    case DirectoryField::kUser: box = user_; break;
    case DirectoryField::kPassword: box = password_; break;
    case DirectoryField::kInterval:
      interval_->setFocus();
      // The interval is a spin box, not a QLineEdit, so it only takes focus.
      return;
  }
  box->setFocus();
  box->selectAll();
}

// ---- commands ------------------------------------------------------------------

void DirectorySettingsView::ChooseCaFile() {
  // The chooser opens in the current CA file's folder, or at its default when the box is empty.
  const QString start = ca_file_->text().isEmpty() ? QString() : QFileInfo(ca_file_->text()).absolutePath();
  const QString chosen = QFileDialog::getOpenFileName(this, Q(model_.Text(DirectoryText::kCaChooserTitle)), start,
                                                      Q(model_.Text(DirectoryText::kCaChooserFilter)));
  // A cancelled chooser leaves the model unchanged.
  if (chosen.isEmpty()) return;
  model_.set_ca_file(S(chosen));
  ShowForm();
}

void DirectorySettingsView::ListGroups() {
  if (busy()) return;
  // A refusal is shown, and its field focused, before any thread starts.
  if (const std::optional<dialogs::FormRefusal> refusal = model_.CheckForConnection()) {
    Tell(refusal->message, refusal->field);
    return;
  }
  // Settings and password are copied on the GUI thread, so the worker never reads the model. The
  // work returns a closure that RunInBackground runs back on the GUI thread.
  RunInBackground(Work::kListing, [this, settings = model_.Settings(), password = model_.new_password()] {
    // Held by shared_ptr so the closure stays copyable, as std::function requires.
    auto listed = std::make_shared<Result<std::vector<dialogs::DirectoryGroupRow>>>(
        backend_.ListGroups(settings, password));
    return std::function<void()>([this, listed] {
      if (!listed->ok()) {
        Tell(model_.ListFailed(listed->status()));
        return;
      }
      // Merge updates the model's rows, and ShowRows rebuilds the table from them.
      model_.Merge(std::move(listed->value()));
      ShowRows();
    });
  });
}

void DirectorySettingsView::SynchroniseNow() {
  if (busy()) return;
  const dialogs::SyncPlan plan = model_.PlanSync();
  // A refusal stops with a message. A question must be confirmed, and then the form saved, before
  // synchronising. kRun synchronises at once.
  switch (plan.kind) {
    case dialogs::SyncPlan::Kind::kRefused:
      Tell(*plan.message, plan.focus);
      return;
    case dialogs::SyncPlan::Kind::kAsk: {
      // A declined question ends here and nothing is saved.
      if (!ShowDialogMessage(this, *plan.message, look_)) return;
      const dialogs::SaveStep step = model_.Save(backend_);
      ShowForm();
      if (step.message) Tell(*step.message, step.focus);
      // Synchronisation runs only after a successful save.
      if (!step.saved) return;
      break;
    }
    case dialogs::SyncPlan::Kind::kRun:
      break;
  }
  sync_result_->setText(Q(model_.Text(DirectoryText::kSyncRunning)));
  RunInBackground(Work::kSyncing, [this] {
    auto report = std::make_shared<dialogs::DirectoryPassReport>(backend_.SynchroniseNow());
    return std::function<void()>([this, report] { sync_result_->setText(Q(model_.Report(*report))); });
  });
}

void DirectorySettingsView::RunInBackground(Work kind, std::function<std::function<void()>()> work) {
  // work_ is set and the buttons disabled before the thread starts, so a second click meets the
  // busy checks.
  work_ = kind;
  ShowBusy();
  worker_ = std::thread([this, work = std::move(work)] {
    std::function<void()> finish = work();
    // Posted to this object: if the view is destroyed first, its destructor
    // has waited for this thread and the call is dropped with the object.
    QMetaObject::invokeMethod(
        this,
        [this, finish = std::move(finish)] {
          // The worker has already reached invokeMethod, so this join only waits for it to finish
          // returning.
          worker_.join();
          work_ = Work::kNone;
          ShowBusy();
          // finish runs last, so any message it shows appears with the controls enabled again.
          finish();
        },
        Qt::QueuedConnection);
  });
}

// ---- closing -------------------------------------------------------------------

void DirectorySettingsView::accept() {
  // Ignored during work, so the dialog cannot close and be destroyed while a request is running.
  if (busy()) return;
  const dialogs::SaveStep step = model_.Save(backend_);
  // The form is shown again whatever Save decided, so the widgets match the model even when saving
  // fails.
  ShowForm();
  if (step.message) Tell(*step.message, step.focus);
  // A failed save keeps the dialog open, with the message shown and the named field focused.
  if (step.saved) QDialog::accept();
}

void DirectorySettingsView::reject() {
  // Cancel and Escape both reach reject, so they are ignored during work as well.
  if (busy()) return;
  QDialog::reject();
}

}  // namespace kex::keyledger::qt
