/*
 * Builds a read-only, single-selection table with Add, Delete and Modify buttons below it, and
 * turns clicks into signals that carry the selected row. The owner fills the table through
 * ShowRows, which also clears the selection and disables Delete and Modify. Selecting a row
 * enables them again, and a double click acts as Modify. The box holds only its widgets, not the
 * entries.
 */
#include "gatekeep/qt/entry_list_box.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kex::gatekeep::qt {

EntryListBox::EntryListBox(const QString& list_name, const QStringList& headers, const QStringList& button_texts,
                           QWidget* parent)
    : QWidget(parent) {
  // The column count comes from the headers; ShowRows adds the rows.
  table_ = new QTableWidget(0, static_cast<int>(headers.size()), this);
  table_->setObjectName(list_name);
  table_->setHorizontalHeaderLabels(headers);
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setColumnWidth(0, 40);
  table_->setColumnWidth(1, 140);

  const char* names[] = {"add", "delete", "modify"};
  QPushButton** buttons[] = {&add_, &delete_, &modify_};
  auto* row = new QHBoxLayout();
  for (int i = 0; i < 3; ++i) {
    *buttons[i] = new QPushButton(button_texts.value(i), this);
    (*buttons[i])->setObjectName(QString::fromLatin1(names[i]));
    row->addWidget(*buttons[i]);
  }
  row->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_);
  layout->addLayout(row);

  connect(add_, &QPushButton::clicked, this, &EntryListBox::addClicked);
  connect(delete_, &QPushButton::clicked, this, [this] {
    // Delete and Modify emit only while a row is selected, so the owner never receives -1.
    if (const int r = SelectedRow(); r >= 0) emit deleteClicked(r);
  });
  connect(modify_, &QPushButton::clicked, this, [this] {
    if (const int r = SelectedRow(); r >= 0) emit modifyClicked(r);
  });
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    const bool selected = SelectedRow() >= 0;
    delete_->setEnabled(selected);
    modify_->setEnabled(selected);
  });
  // A double click goes through Modify's click, which does nothing while Modify is disabled.
  connect(table_, &QTableWidget::cellDoubleClicked, modify_, &QPushButton::click);
}

void EntryListBox::ShowRows(const std::vector<std::vector<std::string>>& rows) {
  // clearContents deletes the old items; cells beyond a row's texts stay empty, and texts beyond
  // the column count are dropped.
  table_->clearContents();
  table_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size() && c < static_cast<std::size_t>(table_->columnCount()); ++c) {
      table_->setItem(static_cast<int>(r), static_cast<int>(c),
                      new QTableWidgetItem(QString::fromStdString(rows[r][c])));
    }
  }
  table_->clearSelection();
  // Disabled here directly, so the buttons are off even if no selection-change signal fires.
  delete_->setEnabled(false);
  modify_->setEnabled(false);
}

int EntryListBox::SelectedRow() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  // With whole-row selection, every selected item is in the same row, so the first item's row is
  // the answer.
  return items.isEmpty() ? -1 : items.front()->row();
}

void EntryListBox::SetAddEnabled(bool enabled) { add_->setEnabled(enabled); }

}  // namespace kex::gatekeep::qt
