/*
 * Presents the First Execution dialog over a FirstRunModel. The constructor fills each box and
 * check box from the model, then wires user edits and toggles to the model's setters, so the model
 * follows what is typed. Focus leaving the ID box, OK and the list editor's Test each let the
 * model trim the ID, and the box is then rewritten from the model. OK asks the model for a step: a
 * refusal keeps the dialog open, the optional e-mail question may open EmailListView, and
 * otherwise the dialog closes as Accepted. Test sends one mail record, and only after the model's
 * checks pass.
 */
#include "keyledger/qt/first_run_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "keyledger/qt/email_list_view.h"
#include "keyledger/qt/onscreen_keyboard.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

FirstRunView::FirstRunView(dialogs::FirstRunModel& model, dialogs::DialogServices& services, QWidget* parent)
    : QDialog(parent), model_(model), services_(services), look_(services.Look()) {
  setObjectName("firstRun");
  setWindowTitle(Q(model_.Caption()));

  auto* intro = new QLabel(TextOf(services_, "IDD_PASS_FIRST_DLG_1",
                                  "You execute Varuror-Uveviruvazad system at first time.\n"
                                  "Please enter Supervisor ID,Password."),
                           this);
  intro->setObjectName("intro");
  intro->setWordWrap(true);

  id_ = NewEdit(this, "id", dialogs::kIdLimit, /*hidden=*/false);
  auto* password = NewEdit(this, "password", dialogs::kPasswordLimit, /*hidden=*/true);
  auto* confirmation = NewEdit(this, "confirmation", dialogs::kPasswordLimit, /*hidden=*/true);
  auto* hint = NewEdit(this, "hint", dialogs::kHintLimit, /*hidden=*/false);
  // The boxes start from the model's current values rather than empty.
  id_->setText(Q(model_.id()));
  password->setText(Q(model_.password()));
  confirmation->setText(Q(model_.confirmation()));
  hint->setText(Q(model_.hint()));

  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(TextOf(services_, "ID", "ID :"), this), 0, 0);
  grid->addWidget(id_, 0, 1);
  grid->addWidget(new QLabel(TextOf(services_, "Password", "Password :"), this), 1, 0);
  grid->addWidget(password, 1, 1);
  grid->addWidget(new QLabel(TextOf(services_, "PW_CONFIRM", "Password Confirmation :"), this), 2, 0);
  grid->addWidget(confirmation, 2, 1);
  grid->addWidget(new QLabel(TextOf(services_, "Hint", "Hint :"), this), 3, 0);
  grid->addWidget(hint, 3, 1);
  grid->setColumnStretch(1, 1);

  auto* email = new QPushButton(TextOf(services_, "IDC_BTN_FIRST_EMAIL", "E-Mail List"), this);
  email->setObjectName("emailList");
  // Not auto-default, so focusing this button does not take the Return key away from OK.
  email->setAutoDefault(false);
  auto* tools = new QHBoxLayout();
  tools->addWidget(email);
  tools->addStretch(1);
  tools->addWidget(new OnScreenKeyboardButton(this));

  auto* auto_login = new QCheckBox(TextOf(services_, "IDB_PASS_FS_CHK_AUTOLG", "Auto Login:"), this);
  auto_login->setObjectName("autoLogin");
  auto_login->setChecked(model_.auto_login());
  auto* note = new QLabel(TextOf(services_, "IDC_PASS_FS_STC_AUTOLG",
                                 "To memorize this ID and password ,and to login when you execute "
                                 "Varuror-Uveviruvazad system everytime."),
                          this);
  note->setObjectName("autoLoginNote");
  note->setWordWrap(true);
  auto* allow_removing =
      new QCheckBox(TextOf(services_, "IDC_PASS_FS_CHK_REMOVE", "Allow removing password system"), this);
  allow_removing->setObjectName("allowRemoving");
  allow_removing->setChecked(model_.allow_removing());

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(TextOf(services_, "OK", "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(TextOf(services_, "Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(grid);
  layout->addLayout(tools);
  layout->addWidget(auto_login);
  layout->addWidget(note);
  layout->addWidget(allow_removing);
  layout->addWidget(buttons);
  ApplyLook(*this, look_);
  // Filtering the ID box lets eventFilter see its focus-out, which is where trimming happens.
  id_->installEventFilter(this);

  // textEdited fires only on user edits, not on setText, so the programmatic writes in ShowId and
  // eventFilter do not feed back into the model.
  connect(id_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.IdEdited(S(t)); });
  connect(password, &QLineEdit::textEdited, this, [this](const QString& t) { model_.set_password(S(t)); });
  connect(confirmation, &QLineEdit::textEdited, this, [this](const QString& t) { model_.set_confirmation(S(t)); });
  connect(hint, &QLineEdit::textEdited, this, [this](const QString& t) { model_.set_hint(S(t)); });
  connect(auto_login, &QCheckBox::toggled, this, [this](bool on) { model_.set_auto_login(on); });
  connect(allow_removing, &QCheckBox::toggled, this, [this](bool on) { model_.set_allow_removing(on); });
  connect(email, &QPushButton::clicked, this, [this] { OpenEmailList(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &FirstRunView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FirstRunView::reject);
}

bool FirstRunView::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the ID box trims the ID; its own context menu is no leaving.
  if (watched == id_ && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    // IdLeft gives a caret only when the model changed the ID; otherwise the box is left alone.
    // Example: "  boss " becomes "boss" with the caret at 2.
    if (const std::optional<std::size_t> caret = model_.IdLeft()) {
      id_->setText(Q(model_.id()));
      id_->setCursorPosition(static_cast<int>(*caret));
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FirstRunView::ShowId() {
  // The comparison comes first so that an unchanged ID does not reset the box's caret and undo
  // history through setText.
  if (S(id_->text()) != model_.id()) id_->setText(Q(model_.id()));
}

void FirstRunView::accept() {
  // Ok may trim the ID, so ShowId runs before the refusal check; the box then shows the trimmed
  // form even when OK is refused, as " GUEST " becoming "GUEST".
  const dialogs::FirstRunModel::OkStep step = model_.Ok();
  ShowId();
  if (step.refusal) {
    ShowDialogMessage(this, *step.refusal, look_);
    return;
  }
  // A true return from ShowDialogMessage opens the editor; with either answer the code goes on to
  // close the dialog as Accepted.
  if (step.email_question && ShowDialogMessage(this, *step.email_question, look_)) OpenEmailList();
  QDialog::accept();
}

void FirstRunView::OpenEmailList() {
  // The lambda captures shown by reference because the editor's address exists only after
  // construction; it is set before exec, the first point at which Test can run.
  QWidget* shown = nullptr;
  EmailListView editor(
      model_.email(), [this, &shown](const std::string& address_text) { TestMail(shown, address_text); },
      LookupOf(services_), this);
  shown = &editor;
  ApplyLook(editor, look_);
  // Cancelling the editor leaves the model's addresses unchanged.
  if (editor.exec() == QDialog::Accepted) model_.set_email(editor.text());
}

void FirstRunView::TestMail(QWidget* editor, const std::string& address_text) {
  // Check runs OK's checks without closing anything and may trim the ID like Ok does, hence the
  // ShowId after it.
  const std::optional<dialogs::DialogMessage> refusal = model_.Check();
  ShowId();
  if (refusal) {
    ShowDialogMessage(editor != nullptr ? editor : this, *refusal, look_);
    return;
  }
  // The record carries the model's trimmed ID and password along with the editor's current list
  // text, and it is sent even if the editor is later cancelled.
  services_.SendMail({dialogs::MailRecord{model_.id(), model_.password(), address_text}});
}

}  // namespace kex::keyledger::qt
