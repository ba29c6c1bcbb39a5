// EntryListBox: a list of entries with "Add", "Delete" and "Modify" under it,
// as the failover list and the IP white list show theirs: one row selected
// at a time, Delete and Modify enabled only while a row is selected, a double
// click modifies. The owner shows its model's rows and reacts to the three
// signals; the box keeps no entries of its own.
//
// Object names: the list as given, "add", "delete", "modify".
//
// Thread-safety: GUI thread only.
#pragma once

#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

namespace kex::gatekeep::qt {

class EntryListBox : public QWidget {
  Q_OBJECT

 public:
  // `headers` name the columns; the button texts come already translated.
  EntryListBox(const QString& list_name, const QStringList& headers, const QStringList& button_texts,
               QWidget* parent = nullptr);

  // Shows `rows` (one text per column), with nothing selected.
  void ShowRows(const std::vector<std::vector<std::string>>& rows);
  // The selected row, or -1.
  int SelectedRow() const;
  void SetAddEnabled(bool enabled);
  QTableWidget* table() const { return table_; }

 signals:
  void addClicked();
  void deleteClicked(int row);
  void modifyClicked(int row);

 private:
  QTableWidget* table_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* modify_ = nullptr;
};

}  // namespace kex::gatekeep::qt
