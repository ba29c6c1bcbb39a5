/*
 * Builds the Qt views for Server Setup, the failover server list and one failover entry, and ties
 * each widget to a field of its console model. Each constructor copies the model's values into the
 * widgets and wires buttons and check boxes to model calls. TakeFields copies the widget contents
 * back into the model. The list view edits the model's entries in place, opening a nested entry
 * view for Add and Modify, and restores a snapshot when it is cancelled. Server Setup runs the
 * router probe on a worker thread and reads its answer with a GUI timer, so the probe never
 * touches Qt.
 */
#include "gatekeep/qt/server_setup_views.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <thread>

#include "common/qtui/language_ui.h"
#include "gatekeep/console/console_texts.h"
#include "gatekeep/qt/entry_list_box.h"
#include "gatekeep/qt/view_texts.h"
#include "gatekeep/qt/white_list_view.h"

namespace kex::gatekeep::qt {

namespace {

using Setup = console::ServerSetupDialog;
using Entry = console::FailoverEntryDialog;

// Five characters hold the largest port, 65535.
constexpr int kPortChars = 5;
// ID and password fields share one length limit, cast to int because the edit helper takes an int.
constexpr int kSecretChars = static_cast<int>(kMaxSecretLength);

// Creates a check box whose object name lets tests and lookups find it by name, starting in the
// given state.
QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& text, bool checked) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(QString::fromLatin1(name));
  check->setChecked(checked);
  return check;
}

}  // namespace

// ---- FailoverEntryView ----

FailoverEntryView::FailoverEntryView(console::FailoverEntryDialog& model, const DialogContext& context,
                                     QWidget* parent)
    : ConsoleDialogView(model, context, parent), model_(model) {
  // The tests wait for a modal window with this object name before driving the dialog.
  setObjectName(QStringLiteral("failover_entry"));
  setWindowTitle(Tr(texts::kFailoverEntryCaption));

  address_ = NewEdit(this, "address", static_cast<int>(kMaxFailoverAddressLength));
  address_->setText(Q(model_.address));
  // Digits only, so the port field cannot hold letters before the model checks its range.
  port_ = NewEdit(this, "port", kPortChars, /*hidden=*/false, /*digits=*/true);
  port_->setText(Q(model_.port));
  auto* default_port = new QPushButton(Tr(texts::kDefaultPort), this);
  default_port->setObjectName(QStringLiteral("default_port"));
  id_ = NewEdit(this, "authorized_id", kSecretChars);
  id_->setText(Q(model_.authorized_id));
  password_ = NewEdit(this, "authorized_password", kSecretChars, /*hidden=*/true);
  password_->setText(Q(model_.authorized_password));
  auto* show_password = new QPushButton(Tr(texts::kShowPassword), this);
  show_password->setObjectName(QStringLiteral("show_password"));
  show_password->setCheckable(true);
  // Links each model control id to its widget; the tests show that a refused OK puts focus on the
  // named widget, e.g. "address" when the IP is empty.
  NameControl(Entry::kAddress, address_);
  NameControl(Entry::kPort, port_);
  NameControl(Entry::kId, id_);
  NameControl(Entry::kPassword, password_);

  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(Tr(texts::kServerIp), this), 0, 0);
  grid->addWidget(address_, 0, 1);
  grid->addWidget(new QLabel(Tr(texts::kServerPort), this), 1, 0);
  grid->addWidget(port_, 1, 1);
  grid->addWidget(default_port, 1, 2);
  grid->addWidget(new QLabel(Tr(texts::kEntryId), this), 2, 0);
  grid->addWidget(id_, 2, 1);
  grid->addWidget(new QLabel(Tr(texts::kEntryPassword), this), 3, 0);
  grid->addWidget(password_, 3, 1);
  grid->addWidget(show_password, 3, 2);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(NewOkCancel());
  setMinimumWidth(380);
  // Runs after every widget exists, so the language's settings reach them all.
  ApplyContextLanguage();

  // The model decides what the default port is; the field is then reloaded from it, so a typed "1"
  // becomes "3663" in the tests.
  connect(default_port, &QPushButton::clicked, this, [this] {
    model_.UseDefaultPort();
    port_->setText(Q(model_.port));
  });
  // A checkable button: pressed shows the password as plain text, released masks it again.
  connect(show_password, &QPushButton::toggled, this,
          [this](bool shown) { password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
  address_->setFocus();
}

// Copies the fields into the model as they stand, with no trimming or checks here.
void FailoverEntryView::TakeFields() {
  model_.address = S(address_->text());
  model_.port = S(port_->text());
  model_.authorized_id = S(id_->text());
  model_.authorized_password = S(password_->text());
}

// ---- FailoverListView ----

FailoverListView::FailoverListView(console::ServerSetupDialog& model, const DialogContext& context, QWidget* parent)
    : QDialog(parent), model_(model), context_(context), opened_with_(model.failover_entries) {
  // Tests wait for a modal window with this name, and ServerSetupView opens it from "Setting...".
  setObjectName(QStringLiteral("failover_list_dialog"));
  setWindowTitle(TextOf(context_, texts::kFailoverListCaption));

  list_ = new EntryListBox(QStringLiteral("failover_list"),
                           {TextOf(context_, texts::kColumnNumber), TextOf(context_, texts::kColumnServerIp),
                            TextOf(context_, texts::kColumnServerPort), TextOf(context_, texts::kColumnAuthId),
                            TextOf(context_, texts::kColumnAuthPassword)},
                           {TextOf(context_, texts::kAdd), TextOf(context_, texts::kDelete),
                            TextOf(context_, texts::kModify)},
                           this);
  list_->table()->setMinimumWidth(520);
  list_->table()->setFixedHeight(110);
  auto* note = new QLabel(TextOf(context_, texts::kFailoverNote), this);
  note->setObjectName(QStringLiteral("note"));
  note->setWordWrap(true);

  // Only accepted is wired here; Cancel ends in the reject() override below, which restores the
  // snapshot.
  QDialogButtonBox* buttons = NewOkCancelButtons(*this, context_);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(note);
  layout->addWidget(buttons);
  // The list uses QDialog rather than ConsoleDialogView, so the language is applied by hand, and
  // only when the context has one.
  if (context_.language != nullptr) qtui::ApplyLanguage(*this, *context_.language);

  // The guard repeats the disabled Add button's rule. A fresh empty FailoverEntry is edited; rows
  // are redrawn even when the entry dialog is cancelled.
  connect(list_, &EntryListBox::addClicked, this, [this] {
    if (!model_.CanAddFailover()) return;
    if (auto entry = EditEntry(FailoverEntry{})) model_.AddFailover(*entry);
    ShowRows();
  });
  // The row comes from the list box and indexes the model's entries; the dialog opens on a copy,
  // and the model changes only if OK is pressed.
  connect(list_, &EntryListBox::modifyClicked, this, [this](int row) {
    const auto index = static_cast<std::size_t>(row);
    if (auto entry = EditEntry(model_.failover_entries[index])) model_.ModifyFailover(index, *entry);
    ShowRows();
  });
  // The model removes the row; in the tests the entries after it move up, so row 2 becomes row 1.
  connect(list_, &EntryListBox::deleteClicked, this, [this](int row) {
    model_.DeleteFailover(static_cast<std::size_t>(row));
    ShowRows();
  });
  ShowRows();
}

// The entry model and view live on this stack frame for one nested exec(); the entry is read from
// the model after the view has closed.
std::optional<FailoverEntry> FailoverListView::EditEntry(const FailoverEntry& entry) {
  console::FailoverEntryDialog dialog(entry, context_.lookup);
  FailoverEntryView view(dialog, context_, this);
  if (view.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.entry();
}

// Called after every add, modify or delete, so the table and the Add button always match the
// model.
void FailoverListView::ShowRows() {
  list_->ShowRows(model_.FailoverRows());
  // A third server cannot be added.
  list_->SetAddEnabled(model_.CanAddFailover());
}

// Puts back the entries copied at construction, undoing every add, modify and delete made since,
// before the dialog closes.
void FailoverListView::reject() {
  model_.failover_entries = opened_with_;
  QDialog::reject();
}

// ---- ServerSetupView ----

ServerSetupView::ServerSetupView(console::ServerSetupDialog& model, const DialogContext& context, QWidget* parent)
    : ConsoleDialogView(model, context, parent), model_(model) {
  setObjectName(QStringLiteral("server_setup"));
  setWindowTitle(Tr(console::texts::kButtonSetup));

  // Each field starts from the model; TakeFields later reads every one of them back.
  port_ = NewEdit(this, "port", kPortChars, /*hidden=*/false, /*digits=*/true);
  port_->setText(Q(model_.port));
  id_ = NewEdit(this, "authorized_id", kSecretChars);
  id_->setText(Q(model_.authorized_id));
  password_ = NewEdit(this, "authorized_password", kSecretChars, /*hidden=*/true);
  password_->setText(Q(model_.authorized_password));
  auto* identity = new QGridLayout();
  identity->addWidget(new QLabel(Tr(texts::kServerPort), this), 0, 0);
  identity->addWidget(port_, 0, 1);
  router_ = new QPushButton(Tr(texts::kRouter), this);
  router_->setObjectName(QStringLiteral("router"));
  // The timer further down enables it only when the probe answers yes.
  router_->setEnabled(false);  // until a gateway answers
  identity->addWidget(router_, 0, 2);
  identity->addWidget(new QLabel(Tr(texts::kAuthorizedId), this), 1, 0);
  identity->addWidget(id_, 1, 1);
  identity->addWidget(new QLabel(Tr(texts::kAuthorizedPassword), this), 2, 0);
  identity->addWidget(password_, 2, 1);
  identity->setColumnStretch(1, 1);

  auto_startup_ = NewCheck(this, "auto_startup", Tr(texts::kAutoStartup), model_.auto_startup);
  show_notify_ = NewCheck(this, "show_notify", Tr(texts::kShowNotify), model_.show_notify);
  secure_mode_ = NewCheck(this, "secure_mode", Tr(texts::kSecureMode), model_.secure_mode);
  QPushButton* secure_note = NewNoteButton(this, "secure_note", Q(model_.secure_note()));
  ip_white_list_ = NewCheck(this, "ip_white_list", Tr(texts::kIpWhiteList), model_.ip_white_list);
  white_list_setting_ = new QPushButton(Tr(texts::kWhiteListSetting), this);
  white_list_setting_->setObjectName(QStringLiteral("white_list_setting"));
  // Kept, but not offered.
  dos_check_ = NewCheck(this, "dos_check", Tr(texts::kDosCheck), model_.dos_check);
  // It stays in the layout and TakeFields still stores its state, so the model keeps the loaded
  // value.
  dos_check_->hide();
  failover_ = NewCheck(this, "failover", Tr(texts::kFailover), model_.failover);
  failover_setting_ = new QPushButton(Tr(texts::kFailoverSetting), this);
  failover_setting_->setObjectName(QStringLiteral("failover_setting"));
  auto* switches = new QGridLayout();
  switches->addWidget(auto_startup_, 0, 0, 1, 2);
  switches->addWidget(show_notify_, 1, 0, 1, 2);
  switches->addWidget(secure_mode_, 2, 0);
  switches->addWidget(secure_note, 2, 1, Qt::AlignLeft);
  switches->addWidget(ip_white_list_, 3, 0);
  switches->addWidget(white_list_setting_, 3, 1, Qt::AlignLeft);
  switches->addWidget(dos_check_, 4, 0, 1, 2);
  switches->addWidget(failover_, 5, 0);
  switches->addWidget(failover_setting_, 5, 1, Qt::AlignLeft);
  switches->setColumnStretch(1, 1);

  // Only these three controls can receive focus when the model refuses OK.
  NameControl(Setup::kPort, port_);
  NameControl(Setup::kAuthorizedId, id_);
  NameControl(Setup::kFailoverBox, failover_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(identity);
  layout->addLayout(switches);
  layout->addWidget(NewOkCancel());
  setMinimumWidth(420);
  ApplyContextLanguage();

  // While the service runs, these keep the values in force.
  const bool editable = model_.stopped_settings_enabled();
  // dos_check_ is in the list too, so it keeps the same enabled state even though it is hidden.
  for (QWidget* w : std::initializer_list<QWidget*>{port_, id_, password_, secure_mode_, ip_white_list_, dos_check_,
                                                    failover_}) {
    w->setEnabled(editable);
  }
  // Both buttons start from the model's rules; the toggled handlers below keep them current.
  failover_setting_->setEnabled(model_.failover_list_enabled());
  white_list_setting_->setEnabled(model_.white_list_enabled());
  // The box writes to the model at once, before TakeFields, so white_list_enabled() sees the new
  // state right away.
  connect(ip_white_list_, &QCheckBox::toggled, this, [this](bool on) {
    model_.ip_white_list = on;
    white_list_setting_->setEnabled(model_.white_list_enabled());
  });
  // The white list view edits model_.white_list directly; whether it is kept or put back is that
  // view's concern.
  connect(white_list_setting_, &QPushButton::clicked, this, [this] {
    WhiteListView list(model_.white_list, this->context(), this);
    list.exec();
  });
  // Same pattern as the white list box: with failover unchecked the "Setting..." button is
  // disabled.
  connect(failover_, &QCheckBox::toggled, this, [this](bool on) {
    model_.failover = on;
    failover_setting_->setEnabled(model_.failover_list_enabled());
  });
  // The list view works on this same model, so its accepted entries are already in model_ when it
  // closes.
  connect(failover_setting_, &QPushButton::clicked, this, [this] {
    FailoverListView list(model_, this->context(), this);
    list.exec();
  });
  // The typed port goes into the model first, because MapRouterPort reads model_.port; in the
  // tests "4000" is what gets mapped.
  connect(router_, &QPushButton::clicked, this, [this] {
    model_.port = S(port_->text());
    // MapRouterPort blocks this thread, so a wait cursor is shown; it is restored before the
    // message box opens.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const console::DialogCheck done = model_.MapRouterPort();
    QGuiApplication::restoreOverrideCursor();
    // The message is shown on success and on failure; only a failure moves focus back to the port.
    messages().Show(this, done.message);
    if (!done.ok) port_->setFocus();
  });
  if (model_.router_probe) {
    // The gateway search takes up to its time-out: off this thread.
    router_search_ = std::thread([probe = model_.router_probe, answer = router_answer_] { *answer = probe() ? 1 : 0; });
    // Owned by this dialog, so it stops when the dialog is destroyed.
    router_poll_ = new QTimer(this);
    router_poll_->setInterval(50);
    // Reads the atomic every 50 ms; -1 means the search is still running. The first 0 or 1 stops
    // the timer and sets the button once.
    connect(router_poll_, &QTimer::timeout, this, [this] {
      const int answer = router_answer_->load();
      if (answer < 0) return;
      router_poll_->stop();
      router_->setEnabled(answer == 1);
    });
    router_poll_->start();
  }
  (editable ? port_ : static_cast<QWidget*>(auto_startup_))->setFocus();
}

// Joins before the members go away; this can block until the probe returns.
ServerSetupView::~ServerSetupView() {
  if (router_search_.joinable()) router_search_.join();
}

// Copies every field and switch into the model, including the hidden dos_check_ and the controls
// disabled while the service runs.
void ServerSetupView::TakeFields() {
  model_.port = S(port_->text());
  model_.authorized_id = S(id_->text());
  model_.authorized_password = S(password_->text());
  model_.auto_startup = auto_startup_->isChecked();
  model_.show_notify = show_notify_->isChecked();
  model_.secure_mode = secure_mode_->isChecked();
  model_.ip_white_list = ip_white_list_->isChecked();
  model_.dos_check = dos_check_->isChecked();
  model_.failover = failover_->isChecked();
}

}  // namespace kex::gatekeep::qt
