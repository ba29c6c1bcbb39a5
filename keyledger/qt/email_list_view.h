// The e-mail address list editor of the account dialogs (First Execution,
// later the password setup): a list of addresses with Add, Edit and Remove,
// "Test" to send a test mail to the list, OK and Cancel.
//
// The list's text holds one address per line, separated by "\n". Reading
// also accepts "\r\n" and ';' between addresses (lists written elsewhere),
// so JoinAddressList(SplitAddressList(t)) is t in the "\n" form. The whole
// text must fit the store's 2500-byte field with its terminating NUL: an
// addition that would make it longer is refused with a message, and so is
// an entry that is no e-mail address.
//
// The address box ("address") feeds Add ("add") and Edit ("edit"; replaces
// the selected entry of "addresses"); text typed with separators adds each
// address. "remove", "test", "ok", "cancel".
//
// Ownership: the view owns its widgets; `test_mail` is called on the GUI
// thread while the view runs. Thread-safety: GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/dialogs/dialog_text.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kex::keyledger::qt {

// The longest list text: the field's 2500 bytes less the terminating NUL.
inline constexpr std::size_t kEmailListMaxBytes = dialogs::kEmailTextLimit - 1;

// The addresses of a list text, trimmed, without empty entries.
std::vector<std::string> SplitAddressList(std::string_view text);
// The list text of `addresses`: one per line.
std::string JoinAddressList(const std::vector<std::string>& addresses);

class EmailListView final : public QDialog {
  Q_OBJECT

 public:
  using TestMail = std::function<void(const std::string& address_text)>;

  EmailListView(std::string text, TestMail test_mail, dialogs::TextLookup text_lookup, QWidget* parent = nullptr);

  // The list as edited so far (the caller takes it when the view is
  // accepted).
  std::string text() const;

 private:
  std::vector<std::string> Addresses() const;
  // Checks `typed` for the list with it put at `replace` (-1: added);
  // shows why not and returns empty when refused.
  std::vector<std::string> Accepted(const QString& typed, int replace);
  void Add();
  void Edit();
  void Remove();
  void Refresh();
  void Refuse(const QString& text);

  TestMail test_mail_;
  dialogs::TextLookup text_;
  QLineEdit* address_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* test_ = nullptr;
};

}  // namespace kex::keyledger::qt
