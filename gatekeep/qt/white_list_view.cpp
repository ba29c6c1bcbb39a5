#include "gatekeep/qt/white_list_view.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/qtui/language_ui.h"
#include "gatekeep/qt/dialog_view_base.h"
#include "gatekeep/qt/view_texts.h"

namespace kex::gatekeep::qt {
namespace {

constexpr int kAddressChars = 15;

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QDialogButtonBox* NewButtons(QDialog* dialog, const DialogContext& context) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(TextOf(context, texts::kOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  buttons->addButton(TextOf(context, texts::kCancel), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("cancel"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

WhiteListView::WhiteListView(console::WhiteListEdit& model, const DialogContext& context, QWidget* parent)
    : QDialog(parent), model_(model), context_(context), opened_with_(model) {
  setObjectName(QStringLiteral("white_list_dialog"));
  setWindowTitle(TextOf(context_, texts::kWhiteListCaption));

  list_ = new QTableWidget(0, 3, this);
  list_->setObjectName(QStringLiteral("white_list"));
  list_->setHorizontalHeaderLabels({TextOf(context_, texts::kColumnNumber), TextOf(context_, texts::kColumnFirstIp),
                                    TextOf(context_, texts::kColumnLastIp)});
  list_->verticalHeader()->hide();
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->setColumnWidth(0, 40);
  list_->setColumnWidth(1, 140);
  list_->setMinimumSize(360, 200);

  QPushButton* add = NewButton(this, "add", TextOf(context_, texts::kAdd));
  delete_ = NewButton(this, "delete", TextOf(context_, texts::kDelete));
  modify_ = NewButton(this, "modify", TextOf(context_, texts::kModify));
  auto* row = new QHBoxLayout();
  row->addWidget(add);
  row->addWidget(delete_);
  row->addWidget(modify_);
  row->addStretch(1);
  QDialogButtonBox* buttons = NewButtons(this, context_);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(row);
  layout->addWidget(buttons);
  if (context_.language != nullptr) qtui::ApplyLanguage(*this, *context_.language);

  connect(add, &QPushButton::clicked, this, [this] {
    AskEntry({}, {}, [this](const std::string& first, const std::string& last) { return model_.Add(first, last); });
  });
  connect(modify_, &QPushButton::clicked, this, [this] {
    const int r = SelectedRow();
    if (r < 0) return;
    const std::vector<std::string> shown = model_.Rows()[static_cast<std::size_t>(r)];
    AskEntry(QString::fromStdString(shown[1]), QString::fromStdString(shown[2]),
             [this, r](const std::string& first, const std::string& last) {
               return model_.Modify(static_cast<std::size_t>(r), first, last);
             });
  });
  connect(delete_, &QPushButton::clicked, this, [this] {
    const int r = SelectedRow();
    if (r >= 0) model_.Delete(static_cast<std::size_t>(r));
    ShowRows();
  });
  connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
    const bool selected = SelectedRow() >= 0;
    delete_->setEnabled(selected);
    modify_->setEnabled(selected);
  });
  connect(list_, &QTableWidget::cellDoubleClicked, modify_, &QPushButton::click);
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
  QDialogButtonBox* buttons = NewButtons(&entry, context_);
  auto* layout = new QVBoxLayout(&entry);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (context_.language != nullptr) qtui::ApplyLanguage(entry, *context_.language);
  ContextMessages messages(context_);
  connect(buttons, &QDialogButtonBox::accepted, &entry, [&] {
    const console::DialogCheck check = take(first_edit->text().trimmed().toStdString(),
                                            last_edit->text().trimmed().toStdString());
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
  ShowRows();
}

void WhiteListView::ShowRows() {
  const std::vector<std::vector<std::string>> rows = model_.Rows();
  list_->clearContents();
  list_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size() && c < 3; ++c) {
      list_->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(rows[r][c])));
    }
  }
  list_->clearSelection();
  delete_->setEnabled(false);
  modify_->setEnabled(false);
}

int WhiteListView::SelectedRow() const {
  const QList<QTableWidgetItem*> items = list_->selectedItems();
  return items.isEmpty() ? -1 : items.front()->row();
}

void WhiteListView::reject() {
  model_ = opened_with_;
  QDialog::reject();
}

}  // namespace kex::gatekeep::qt
