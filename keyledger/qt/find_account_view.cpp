/*
 * Builds the two one-box dialogs of the account setup window. Both use AddButtons for an accept
 * button and Cancel, wired to accept and reject. Each constructor lays out its labels and a
 * length-limited line edit, then applies the services' look once every widget exists. After the
 * caller's exec returns, typed() reads the box back as a std::string.
 */
#include "keyledger/qt/find_account_view.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "keyledger/dialogs/change_password_model.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

// OK (under `ok_text`) and Cancel under `layout`, wired to the dialog.
void AddButtons(QDialog& dialog, QVBoxLayout& layout, const QString& ok_text, const char* ok_name,
                dialogs::DialogServices& services) {
  auto* buttons = new QDialogButtonBox(&dialog);
  // The accept button's text and object name differ per dialog; setDefault makes Return press it.
  QPushButton* ok = buttons->addButton(ok_text, QDialogButtonBox::AcceptRole);
  ok->setObjectName(ok_name);
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(TextOf(services, "Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  // The box's accepted and rejected signals close the dialog, so exec returns Accepted for the
  // accept button and Rejected for Cancel.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout.addWidget(buttons);
}

}  // namespace

FindAccountView::FindAccountView(dialogs::DialogServices& services, QWidget* parent) : QDialog(parent) {
  setObjectName("findAccount");
  setWindowTitle(TextOf(services, "IDD_PWSET_FIND", "Search Account"));
  // The ID box is capped at dialogs::kIdLimit and shows its text as typed.
  id_ = NewEdit(this, "findId", dialogs::kIdLimit, /*hidden=*/false);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(TextOf(services, "Search_ID", "ID :"), this));
  // Stretch factor 1 gives the spare width to the box rather than to the label.
  row->addWidget(id_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  AddButtons(*this, *layout, TextOf(services, "Go", "Go"), "go", services);
  ApplyLook(*this, services.Look());
}

std::string FindAccountView::typed() const { return S(id_->text()); }

RecheckPasswordView::RecheckPasswordView(const std::string& id, dialogs::DialogServices& services, QWidget* parent)
    : QDialog(parent) {
  setObjectName("recheckDialog");
  setWindowTitle(Q(dialogs::RecheckCaption(LookupOf(services))));
  auto* shown_id = new QLabel(Q(id), this);
  shown_id->setObjectName("recheckId");
  // The password box hides its text and is capped at dialogs::kPasswordLimit; typed() only returns
  // it, because comparing it is the caller's job.
  password_ = NewEdit(this, "recheckPassword", dialogs::kPasswordLimit, /*hidden=*/true);
  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(TextOf(services, "ID", "ID :"), this), 0, 0);
  grid->addWidget(shown_id, 0, 1);
  grid->addWidget(new QLabel(TextOf(services, "Password", "Password :"), this), 1, 0);
  grid->addWidget(password_, 1, 1);
  // Column 1 holds the shown ID and the password box, and it takes the spare width.
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  AddButtons(*this, *layout, TextOf(services, "OK", "OK"), "ok", services);
  ApplyLook(*this, services.Look());
}

std::string RecheckPasswordView::typed() const { return S(password_->text()); }

}  // namespace kex::keyledger::qt
