/*
 * Shows the model's rows in an EntryListBox and passes Add, Modify and Delete to the model. Add
 * and Modify open a modal entry dialog through AskEntry, which hands the typed text to a `take`
 * callback until the model's check passes or the person cancels. After every change the table is
 * filled again from model_.Rows(). reject() restores the copy of the model taken at construction,
 * so Cancel undoes every edit made while the dialog was open.
 */
#include "gatekeep/qt/white_list_view.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/qtui/language_ui.h"
#include "gatekeep/qt/dialog_view_base.h"
#include "gatekeep/qt/entry_list_box.h"
#include "gatekeep/qt/view_texts.h"

namespace kex::gatekeep::qt {
namespace {

constexpr int kAddressChars = 15;

}  // namespace

WhiteListView::WhiteListView(console::WhiteListEdit& model, const DialogContext& context, QWidget* parent)
    : QDialog(parent), model_(model), context_(context), opened_with_(model) {
  setObjectName(QStringLiteral("white_list_dialog"));
  setWindowTitle(TextOf(context_, texts::kWhiteListCaption));

  list_ = new EntryListBox(QStringLiteral("white_list"),
                           {TextOf(context_, texts::kColumnNumber), TextOf(context_, texts::kColumnFirstIp),
                            TextOf(context_, texts::kColumnLastIp)},
                           {TextOf(context_, texts::kAdd), TextOf(context_, texts::kDelete),
                            TextOf(context_, texts::kModify)},
                           this);
  list_->table()->setMinimumSize(360, 200);
  QDialogButtonBox* buttons = NewOkCancelButtons(*this, context_);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  if (context_.language != nullptr) qtui::ApplyLanguage(*this, *context_.language);

  // Add starts with both fields empty and lets the model's Add decide whether the pair is taken.
  connect(list_, &EntryListBox::addClicked, this, [this] {
    AskEntry({}, {}, [this](const std::string& first, const std::string& last) { return model_.Add(first, last); });
  });
  connect(list_, &EntryListBox::modifyClicked, this, [this](int r) {
    // The row is copied as the model shows it, with column 0 the number, 1 the first IP and 2 the
    // last IP, to prefill the entry dialog.
    const std::vector<std::string> shown = model_.Rows()[static_cast<std::size_t>(r)];
    AskEntry(QString::fromStdString(shown[1]), QString::fromStdString(shown[2]),
             [this, r](const std::string& first, const std::string& last) {
               return model_.Modify(static_cast<std::size_t>(r), first, last);
             });
  });
  connect(list_, &EntryListBox::deleteClicked, this, [this](int r) {
    // Deleting asks nothing; the table is refreshed at once so the row indices stay in step with
    // the model.
    model_.Delete(static_cast<std::size_t>(r));
    ShowRows();
  });
  ShowRows();
}

void WhiteListView::AskEntry(
    const QString& first, const QString& last,
    const std::function<console::DialogCheck(const std::string&, const std::string&)>& take) {
  QDialog entry(this);
  entry.setObjectName(QStringLiteral("ip_entry"));
  entry.setWindowTitle(TextOf(context_, texts::kWhiteListEntryCaption));
  QLineEdit* first_edit = NewEdit(&entry, "first_ip", kAddressChars);
  first_edit->setText(first);
  QLineEdit* last_edit = NewEdit(&entry, "last_ip", kAddressChars);
  last_edit->setText(last);
  auto* form = new QFormLayout();
  form->addRow(TextOf(context_, texts::kFirstIp), first_edit);
  form->addRow(TextOf(context_, texts::kLastIp), last_edit);
  QDialogButtonBox* buttons = NewOkCancelButtons(entry, context_);
  auto* layout = new QVBoxLayout(&entry);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (context_.language != nullptr) qtui::ApplyLanguage(entry, *context_.language);
  ContextMessages messages(context_);
  // The lambda captures locals by reference; this is valid because entry.exec() blocks until the
  // entry dialog closes. A failed check keeps the dialog open, shows the model's message and
  // selects the field the check names (kLast for the last edit, anything else for the first).
  connect(buttons, &QDialogButtonBox::accepted, &entry, [&] {
    const console::DialogCheck check = take(first_edit->text().toStdString(), last_edit->text().toStdString());
    if (check.ok) {
      entry.accept();
      return;
    }
    messages.Show(&entry, check.message);
    QLineEdit* wrong = check.focus == console::WhiteListEdit::kLast ? last_edit : first_edit;
    wrong->setFocus();
    wrong->selectAll();
  });
  first_edit->setFocus();
  entry.exec();
  // The rows are shown again whichever way the entry dialog closed.
  ShowRows();
}

void WhiteListView::ShowRows() { list_->ShowRows(model_.Rows()); }

void WhiteListView::reject() {
  // The saved entries are restored before the dialog closes, so the caller sees the model as it
  // was when the view opened.
  model_ = opened_with_;
  QDialog::reject();
}

}  // namespace kex::gatekeep::qt
