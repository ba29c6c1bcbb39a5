/*
 * Qt views for the client dialogs: client information, move to an area, and find by name.
 * ClientInfoView shows the model's record in edits sized to the record's fields. It reports each
 * of the person's edits through Changed() so the model can enable OK, and keeps the IP and port
 * edits enabled only while the model allows. Each view copies its controls back into the model in
 * TakeFields, and ClientInfoView shows the checked name again in ShowCheckedFields.
 */
#include "gatekeep/qt/client_views.h"

#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gatekeep/qt/view_texts.h"

namespace kex::gatekeep::qt {

namespace {

using Info = console::ClientInfoDialog;

constexpr int kNameChars = static_cast<int>(kMaxNameLength);
// Each limit is the field's byte size less one for its NUL.
constexpr int kTelChars = sizeof(PASS_CLIENT_INFO::tel) - 1;
constexpr int kFaxChars = sizeof(PASS_CLIENT_INFO::fax) - 1;
constexpr int kIpChars = sizeof(PASS_CLIENT_INFO::manualIP) - 1;
// Five digits hold the highest port, 65535.
constexpr int kPortChars = 5;

}  // namespace

// ---- ClientInfoView ----

ClientInfoView::ClientInfoView(console::ClientInfoDialog& model, const DialogContext& context, QWidget* parent)
    : ConsoleDialogView(model, context, parent), model_(model) {
  setObjectName(QStringLiteral("client_info"));
  setWindowTitle(Tr(texts::kClientCaption));

  name_ = NewEdit(this, "name", kNameChars);
  name_->setText(Q(model_.name));
  // An online client keeps its name; everything else may still change.
  name_->setReadOnly(model_.name_locked());
  tel_ = NewEdit(this, "tel", kTelChars);
  tel_->setText(Q(model_.tel));
  fax_ = NewEdit(this, "fax", kFaxChars);
  fax_->setText(Q(model_.fax));
  address_ = new QPlainTextEdit(this);
  address_->setObjectName(QStringLiteral("address"));
  address_->setPlainText(Q(model_.address));
  // Tab moves on to the next control instead of being typed into the address.
  address_->setTabChangesFocus(true);
  // The box shows three lines, plus 12 pixels for its frame and margins.
  address_->setFixedHeight(address_->fontMetrics().lineSpacing() * 3 + 12);
  auto* details = new QGridLayout();
  details->addWidget(new QLabel(Tr(texts::kName), this), 0, 0);
  details->addWidget(name_, 0, 1);
  details->addWidget(new QLabel(Tr(texts::kTel), this), 1, 0);
  details->addWidget(tel_, 1, 1);
  details->addWidget(new QLabel(Tr(texts::kFax), this), 2, 0);
  details->addWidget(fax_, 2, 1);
  details->addWidget(new QLabel(Tr(texts::kAddress), this), 3, 0, Qt::AlignTop);
  details->addWidget(address_, 3, 1);
  details->setColumnStretch(1, 1);

  connection_ = new QGroupBox(this);
  connection_->setObjectName(QStringLiteral("connection"));
  automatic_ = new QRadioButton(Tr(texts::kAutomatic), connection_);
  automatic_->setObjectName(QStringLiteral("auto_connection"));
  manual_ = new QRadioButton(Tr(texts::kManual), connection_);
  manual_->setObjectName(QStringLiteral("manual_connection"));
  (model_.manual ? manual_ : automatic_)->setChecked(true);
  ip_ = NewEdit(connection_, "ip", kIpChars);
  ip_->setText(Q(model_.manual_ip));
  // The rows bind each port's object name, label and model string in one order. Indices 0-3 of
  // ports_ keep that order in NameControl and TakeFields.
  const struct {
    const char* name;
    const language::UiText* label;
    const std::string* value;
  } ports[] = {{"command_port", &texts::kCommandPort, &model_.command_port},
               {"data_port", &texts::kDataPort, &model_.data_port},
               {"log_port", &texts::kLogPort, &model_.log_port},
               {"mobile_port", &texts::kMobilePort, &model_.mobile_port}};
  auto* fields = new QGridLayout(connection_);
  fields->addWidget(automatic_, 0, 0, 1, 2);
  fields->addWidget(manual_, 1, 0, 1, 2);
  fields->addWidget(new QLabel(Tr(texts::kIp), connection_), 2, 0);
  fields->addWidget(ip_, 2, 1);
  // Port edits start at row 3, below the two radio buttons and the IP row.
  for (int i = 0; i < 4; ++i) {
    ports_[i] = NewEdit(connection_, ports[i].name, kPortChars, /*hidden=*/false, /*digits=*/true);
    ports_[i]->setText(Q(*ports[i].value));
    fields->addWidget(new QLabel(Tr(*ports[i].label), connection_), 3 + i, 0);
    fields->addWidget(ports_[i], 3 + i, 1);
  }
  fields->setColumnStretch(1, 1);
  // Other client types have no connection part; the dialog is shorter.
  connection_->setVisible(model_.shows_connection());

  NameControl(Info::kName, name_);
  NameControl(Info::kTel, tel_);
  NameControl(Info::kFax, fax_);
  NameControl(Info::kAddress, address_);
  NameControl(Info::kIp, ip_);
  NameControl(Info::kCommandPort, ports_[0]);
  NameControl(Info::kDataPort, ports_[1]);
  NameControl(Info::kLogPort, ports_[2]);
  NameControl(Info::kMobilePort, ports_[3]);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(details);
  layout->addWidget(connection_);
  layout->addWidget(NewOkCancel());
  // A fixed-size layout lets the dialog shrink when the connection group is hidden, which is why
  // the other types get a shorter dialog.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumWidth(360);
  ApplyContextLanguage();
  // Sets the initial enabled state of the IP and port edits, since no radio click has happened
  // yet.
  ShowConnectionState();
  // OK starts as the model decides; the test for an online client sees it disabled until a change.
  ok_button()->setEnabled(model_.ok_enabled());

  // textEdited ignores the setText calls above, so only the person's typing calls Changed().
  for (QLineEdit* edit : {name_, tel_, fax_, ip_, ports_[0], ports_[1], ports_[2], ports_[3]}) {
    connect(edit, &QLineEdit::textEdited, this, &ClientInfoView::Changed);
  }
  // Connected after filling, so only the person's edits count.
  connect(address_, &QPlainTextEdit::textChanged, this, &ClientInfoView::Changed);
  for (QRadioButton* radio : {automatic_, manual_}) {
    // The `clicked` signal comes only from a user click, not from the setChecked above.
    connect(radio, &QRadioButton::clicked, this, [this] {
      // The model is updated before ShowConnectionState reads connection_fields_enabled(), so the
      // IP and port edits follow the click.
      model_.manual = manual_->isChecked();
      Changed();
      ShowConnectionState();
    });
  }
  name_->setFocus();
}

// The model records the change first, so ok_enabled() already reflects it.
void ClientInfoView::Changed() {
  model_.MarkChanged();
  ok_button()->setEnabled(model_.ok_enabled());
}

// The model decides, from the manual setting, whether the IP and all four port edits can be used.
void ClientInfoView::ShowConnectionState() {
  const bool on = model_.connection_fields_enabled();
  ip_->setEnabled(on);
  for (QLineEdit* port : ports_) port->setEnabled(on);
}

// Copies every control, visible or not, so a type without the connection part still hands back the
// port strings it was given.
void ClientInfoView::TakeFields() {
  model_.name = S(name_->text());
  model_.tel = S(tel_->text());
  model_.fax = S(fax_->text());
  model_.address = S(address_->toPlainText());
  model_.manual = manual_->isChecked();
  model_.manual_ip = S(ip_->text());
  model_.command_port = S(ports_[0]->text());
  model_.data_port = S(ports_[1]->text());
  model_.log_port = S(ports_[2]->text());
  model_.mobile_port = S(ports_[3]->text());
}

// The name is set only when the model's checked name differs, for example after trimming "
// Gate-Cam " to "Gate-Cam".
void ClientInfoView::ShowCheckedFields() {
  // The check trims the name; the field shows what is kept.
  if (name_->text() != Q(model_.name)) name_->setText(Q(model_.name));
}

// ---- MoveClientView ----

MoveClientView::MoveClientView(console::MoveClientDialog& model, const DialogContext& context, QWidget* parent)
    : ConsoleDialogView(model, context, parent), model_(model) {
  setObjectName(QStringLiteral("move_client"));
  setWindowTitle(Tr(texts::kMoveCaption));

  auto* prompt = new QLabel(Q(model_.prompt()), this);
  prompt->setObjectName(QStringLiteral("prompt"));
  // Plain text format keeps the client's name from being read as rich text.
  prompt->setTextFormat(Qt::PlainText);
  target_ = new QComboBox(this);
  target_->setObjectName(QStringLiteral("target"));
  // The model orders the list: the root first, then the areas sorted.
  for (const std::string& entry : model_.entries()) target_->addItem(Q(entry));
  // The model's `selected` indexes the entries as listed, so 0 is the root.
  target_->setCurrentIndex(model_.selected);
  NameControl(1055, target_);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(Tr(texts::kAreaLabel), this));
  row->addWidget(target_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addLayout(row);
  layout->addWidget(NewOkCancel());
  setMinimumWidth(300);
  ApplyContextLanguage();
  // Opens where the mouse is (the command came from its right-click menu).
  const QPoint at = QCursor::pos();
  // The dialog moves only when both cursor coordinates are positive; otherwise it keeps its
  // default place.
  if (at.x() > 0 && at.y() > 0) move(at);
}

void MoveClientView::TakeFields() { model_.selected = target_->currentIndex(); }

// ---- FindClientView ----

FindClientView::FindClientView(console::FindClientDialog& model, const DialogContext& context, QWidget* parent)
    : ConsoleDialogView(model, context, parent), model_(model) {
  setObjectName(QStringLiteral("find_client"));
  setWindowTitle(Tr(texts::kFindCaption));

  name_ = NewEdit(this, "name", static_cast<int>(kMaxNameLength));
  name_->setText(Q(model_.name));
  auto* go = new QPushButton(Tr(texts::kGo), this);
  go->setObjectName(QStringLiteral("go"));
  // As the default button, Go is triggered by Return in the name field.
  go->setDefault(true);
  // Go accepts the dialog directly, since this view has no OK or Cancel buttons.
  connect(go, &QPushButton::clicked, this, &FindClientView::accept);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(new QLabel(Tr(texts::kName), this));
  layout->addWidget(name_, 1);
  layout->addWidget(go);
  setMinimumWidth(320);
  ApplyContextLanguage();
  name_->setFocus();
}

// Copies the name untrimmed; the test expects "gate 1" exactly as typed.
void FindClientView::TakeFields() { model_.name = S(name_->text()); }

}  // namespace kex::gatekeep::qt
