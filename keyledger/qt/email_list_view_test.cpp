/*
 * Tests the address-list text helpers and the list editor dialog. The first test checks that
 * SplitAddressList accepts newline, CRLF and semicolon separators with blanks around them, and
 * that JoinAddressList gives the same list back. The other tests drive an EmailListView through
 * its named child widgets with EditorFixture, filling the address box before pressing a button.
 * They then read back text(), the row count, the test-mail callback's arguments and the logged
 * messages.
 */
#include "keyledger/qt/email_list_view.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "keyledger/qt/testing/fake_services.h"

namespace kex::keyledger::qt {
namespace {

using testing::MessageLog;

TEST(EmailListTextTest, AddressesSplitAtEveryKnownSeparatorAndJoinByLines) {
  struct Case {
    const char* text;
    std::vector<std::string> addresses;
  };
  // The last case mixes every separator with blanks, a tab and empty entries; all of these vanish
  // and two addresses remain.
  const Case cases[] = {
      {"", {}},
      {"a@x.org", {"a@x.org"}},
      {"a@x.org\nb@x.org", {"a@x.org", "b@x.org"}},
      {"a@x.org;b@x.org", {"a@x.org", "b@x.org"}},
      {" a@x.org \r\n\r\n\tb@x.org;;\n", {"a@x.org", "b@x.org"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> split = SplitAddressList(c.text);
    EXPECT_EQ(split, c.addresses);
    // Splitting the joined form must give the same list back, so joining loses nothing that
    // splitting kept.
    EXPECT_EQ(SplitAddressList(JoinAddressList(split)), split);
  }
  EXPECT_EQ(JoinAddressList({"a@x.org", "b@x.org"}), "a@x.org\nb@x.org");
}

// The members are built in declaration order, so messages and tested exist before the editor,
// whose test-mail lambda pushes into tested through the captured this.
struct EditorFixture {
  explicit EditorFixture(std::string text)
      : editor(std::move(text), [this](const std::string& t) { tested.push_back(t); }, {}) {}

  QListWidget* List() { return editor.findChild<QListWidget*>("addresses"); }
  void Press(const char* button, const char* typed = nullptr) {
    // A null typed leaves the address box as it is, so Remove and Test can be pressed without
    // typing.
    if (typed != nullptr) editor.findChild<QLineEdit*>("address")->setText(typed);
    editor.findChild<QPushButton*>(button)->click();
  }

  MessageLog messages;
  std::vector<std::string> tested;
  EmailListView editor;
};

TEST(EmailListViewTest, AddEditRemoveAndTest) {
  EditorFixture f("a@x.org;b@x.org");
  ASSERT_EQ(f.List()->count(), 2);
  f.List()->setCurrentRow(0);
  // Selecting a row copies its entry into the address box; that is the entry Edit then replaces.
  EXPECT_EQ(f.editor.findChild<QLineEdit*>("address")->text(), "a@x.org");  // the entry to edit
  f.Press("edit", "c@x.org");
  // Text with a separator adds each address, so this one Add appends two entries after the edited
  // one.
  f.Press("add", "d@x.org; e@x.org");
  EXPECT_EQ(f.editor.text(), "c@x.org\nb@x.org\nd@x.org\ne@x.org");
  f.List()->setCurrentRow(1);
  f.Press("remove");
  EXPECT_EQ(f.editor.text(), "c@x.org\nd@x.org\ne@x.org");

  // An entry that is no e-mail address is refused with exactly one message, and the list text
  // stays unchanged.
  f.Press("add", "no address");
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.editor.text(), "c@x.org\nd@x.org\ne@x.org");

  f.Press("test");
  // Test hands the callback the whole list text in its newline form, and calls it once.
  EXPECT_EQ(f.tested, std::vector<std::string>{"c@x.org\nd@x.org\ne@x.org"});
}

// The list must fit the store's 2500-byte field with its terminating NUL.
TEST(EmailListViewTest, AnAdditionBeyondTheLimitIsRefused) {
  std::vector<std::string> start(24, std::string(93, 'a') + "@x.org");  // 24 * 99 + 23 = 2399 bytes
  const std::string full = std::string(93, 'b') + "@x.org";             // +1 +99 = 2499 bytes
  struct Case {
    std::string address;
    bool added;
  };
  // The first case reaches exactly kEmailListMaxBytes (2499) and is added; one more leading
  // character makes 2500 and is refused.
  const Case cases[] = {{full, true}, {"c" + full, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.size());
    // Each case starts from a fresh editor, so the refused case does not see the first case's
    // addition.
    EditorFixture f(JoinAddressList(start));
    f.Press("add", c.address.c_str());
    EXPECT_EQ(f.List()->count(), c.added ? 25 : 24);
    EXPECT_EQ(f.messages.shown.size(), c.added ? 0u : 1u);
    EXPECT_LE(f.editor.text().size(), kEmailListMaxBytes);
  }
}

}  // namespace
}  // namespace kex::keyledger::qt
