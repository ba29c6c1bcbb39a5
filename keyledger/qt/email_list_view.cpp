/*
 * Edits a list of e-mail addresses. The free functions turn the stored text into single addresses
 * and back, joining them with newlines. The dialog keeps the addresses as rows of a QListWidget.
 * Selecting a row copies it into the address box; Add appends and Edit replaces the selected row,
 * and both first pass the typed text through Accepted, which checks every address and the joined
 * size. Refresh sets which buttons are enabled after each change. text() is what Test receives and
 * what the caller can read back.
 */
#include "keyledger/qt/email_list_view.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

// Strips only spaces and tabs. Line breaks and ';' are separators here, so SplitAddressList cuts
// on them first.
std::string_view Trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Something that can be mailed to: one '@' with text on both sides and no
// blank in it.
bool LooksLikeAddress(std::string_view a) {
  // "a@b" passes (the '@' at 1 has text on both sides). "@b", "a@", "a@b@c" and "a b@c" are
  // refused.
  const std::size_t at = a.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < a.size() && a.find('@', at + 1) == std::string_view::npos &&
         a.find_first_of(" \t") == std::string_view::npos;
}

}  // namespace

// Cuts at each CR, LF or ';', trims every piece and drops empty ones. "a@x; b@y\r\n" gives "a@x"
// and "b@y": the empty pieces between '\r' and '\n' and after '\n' are dropped. Because the loop
// runs while begin <= size, text after the last separator is kept. Empty text yields no addresses.
std::vector<std::string> SplitAddressList(std::string_view text) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find_first_of("\r\n;", begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = Trimmed(text.substr(begin, end - begin));
    if (!piece.empty()) out.emplace_back(piece);
    begin = end + 1;
  }
  return out;
}

// Places a newline only between addresses, with none at the end, so the joined size is what the
// 2500-byte check measures.
std::string JoinAddressList(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) {
    if (!out.empty()) out += '\n';
    out += a;
  }
  return out;
}

EmailListView::EmailListView(std::string list_text, TestMail test_mail, dialogs::TextLookup text_lookup,
                             QWidget* parent)
    : QDialog(parent), test_mail_(std::move(test_mail)), text_(std::move(text_lookup)) {
  setObjectName("emailListEditor");
  setWindowTitle(Q(dialogs::TextOr(text_, "IDC_BTN_FIRST_EMAIL", "E-Mail List")));
  const auto label = [this](std::string_view key, std::string_view fallback) {
    return Q(dialogs::TextOr(text_, key, fallback));
  };

  address_ = new QLineEdit(this);
  address_->setObjectName("address");
  address_->setMaxLength(static_cast<int>(kEmailListMaxBytes));
  list_ = new QListWidget(this);
  list_->setObjectName("addresses");
  // Rows come from the stored text, so blank lines and ';' separators in it are gone after the
  // split.
  for (const std::string& a : SplitAddressList(list_text)) list_->addItem(Q(a));

  add_ = new QPushButton(label("IDS_EMAIL_LIST_ADD", "Add"), this);
  add_->setObjectName("add");
  edit_ = new QPushButton(label("IDS_EMAIL_LIST_EDIT", "Edit"), this);
  edit_->setObjectName("edit");
  remove_ = new QPushButton(label("IDS_EMAIL_LIST_REMOVE", "Remove"), this);
  remove_->setObjectName("remove");
  test_ = new QPushButton(label("IDS_EMAIL_LIST_TEST", "Test"), this);
  test_->setObjectName("test");
  // Not auto-default, so Enter in the address box goes to OK rather than pressing Add or Edit.
  for (QPushButton* b : {add_, edit_, remove_, test_}) b->setAutoDefault(false);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(label("OK", "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  QPushButton* cancel = buttons->addButton(label("Cancel", "Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");

  auto* grid = new QGridLayout();
  grid->addWidget(address_, 0, 0);
  grid->addWidget(add_, 0, 1);
  grid->addWidget(list_, 1, 0, 4, 1);
  grid->addWidget(edit_, 1, 1);
  grid->addWidget(remove_, 2, 1);
  grid->addWidget(test_, 3, 1);
  grid->setRowStretch(4, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // A cleared selection (row -1) leaves the box as it is. Add and Remove rely on this when they
    // set row -1 or empty the list.
    if (row >= 0) address_->setText(list_->item(row)->text());
    Refresh();
  });
  connect(address_, &QLineEdit::textChanged, this, [this] { Refresh(); });
  connect(add_, &QPushButton::clicked, this, [this] { Add(); });
  connect(edit_, &QPushButton::clicked, this, [this] { Edit(); });
  connect(remove_, &QPushButton::clicked, this, [this] { Remove(); });
  connect(test_, &QPushButton::clicked, this, [this] {
    // Receives the list as newline-joined text. Nothing happens when no test function was given.
    if (test_mail_) test_mail_(text());
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Refresh();
}

std::vector<std::string> EmailListView::Addresses() const {
  std::vector<std::string> out;
  for (int i = 0; i < list_->count(); ++i) out.push_back(S(list_->item(i)->text()));
  return out;
}

std::string EmailListView::text() const { return JoinAddressList(Addresses()); }

void EmailListView::Refuse(const QString& text) {
  dialogs::DialogMessage m;
  m.text = S(text);
  m.title = S(windowTitle());
  m.kind = dialogs::MessageKind::kWarning;
  dialogs::LanguageLook look;
  look.right_to_left = layoutDirection() == Qt::RightToLeft;
  ShowDialogMessage(this, m, look);
}

// Checks the typed text, which may hold several addresses separated by ';' or line breaks. The
// first bad address refuses all of them. The list is then built as it would stand, with row
// `replace` swapped out for the pieces or, at -1, with them appended, and it is refused if its
// joined size exceeds kEmailListMaxBytes. An empty result means a refusal, or that nothing but
// blanks was typed; callers then change nothing.
std::vector<std::string> EmailListView::Accepted(const QString& typed, int replace) {
  const std::vector<std::string> pieces = SplitAddressList(S(typed));
  for (const std::string& p : pieces) {
    if (!LooksLikeAddress(p)) {
      Refuse(Q(dialogs::TextOr(text_, "IDS_EMAIL_LIST_INVALID", "\"%s\" is not an e-mail address."))
                 .replace(QStringLiteral("%s"), Q(p)));
      return {};
    }
  }
  std::vector<std::string> after = Addresses();
  // Erases the row being edited first, so its old text does not count toward the size.
  if (replace >= 0) after.erase(after.begin() + replace);
  after.insert(replace >= 0 ? after.begin() + replace : after.end(), pieces.begin(), pieces.end());
  if (JoinAddressList(after).size() > kEmailListMaxBytes) {
    Refuse(Q(dialogs::TextOr(text_, "IDS_EMAIL_LIST_FULL",
                             "The e-mail list holds at most 2500 characters; this address does not fit. "
                             "Remove an address first.")));
    return {};
  }
  return pieces;
}

void EmailListView::Add() {
  const std::vector<std::string> pieces = Accepted(address_->text(), -1);
  if (pieces.empty()) return;
  for (const std::string& p : pieces) list_->addItem(Q(p));
  // Clears the selection before clearing the box. The row -1 signal leaves the text alone, and the
  // box ends up empty.
  list_->setCurrentRow(-1);
  address_->clear();
  Refresh();
}

void EmailListView::Edit() {
  const int row = list_->currentRow();
  if (row < 0) return;
  const std::vector<std::string> pieces = Accepted(address_->text(), row);
  if (pieces.empty()) return;
  // Replaces the edited row in place. One edit can become several rows when the box held several
  // addresses.
  delete list_->takeItem(row);
  for (std::size_t i = 0; i < pieces.size(); ++i) list_->insertItem(row + static_cast<int>(i), Q(pieces[i]));
  list_->setCurrentRow(row);
  Refresh();
}

void EmailListView::Remove() {
  const int row = list_->currentRow();
  if (row < 0) return;
  delete list_->takeItem(row);
  // Selects the row that moved up into the removed one's place, or the new last row. When the list
  // is now empty this gives -1.
  list_->setCurrentRow(std::min(row, list_->count() - 1));
  if (list_->count() == 0) address_->clear();
  Refresh();
}

void EmailListView::Refresh() {
  // A box holding only blanks counts as empty, so Add and Edit stay disabled.
  const bool typed = !address_->text().trimmed().isEmpty();
  const bool selected = list_->currentRow() >= 0;
  add_->setEnabled(typed);
  edit_->setEnabled(typed && selected);
  remove_->setEnabled(selected);
  test_->setEnabled(list_->count() > 0);
}

}  // namespace kex::keyledger::qt
