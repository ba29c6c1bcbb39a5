/*
 * Drives FilterDialog offscreen and checks what its widgets and model show. Each test opens a
 * dialog over one shared FilterDialogModel, finds widgets by object name, and works them with
 * clicks, key presses and setters. It then checks enabled states, the command list's rows, and the
 * filter text the model holds after OK. Refusals go to a recording sink rather than a message box.
 * The model outlives each dialog, so a test can reopen it to see what was kept.
 */
#include "ledgerview/qt/filter_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace kex::ledgerview {
namespace {

using namespace std::chrono_literals;

// Builds a calendar date from plain numbers; Day(2026, 3, 1) is 1 March 2026.
constexpr std::chrono::year_month_day Day(int y, unsigned m, unsigned d) {
  return {std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

class FilterDialogTest : public ::testing::Test {
 protected:
  // Empty language table; the time range runs from midnight of 1 March to 23h+59min+59s (86399 s)
  // of 3 March. These bounds appear in the row's time column and in the to_time edit.
  FilterDialogTest() : model_({}, {Day(2026, 3, 1), 0s}, {Day(2026, 3, 3), 23h + 59min + 59s}) {}

  // Shown, so isVisible and focusWidget mean something. The dialog dies with the returned pointer,
  // while model_ keeps whatever it saved.
  std::unique_ptr<FilterDialog> Open() {
    auto dialog = std::make_unique<FilterDialog>(model_, lookup_, messages_);
    dialog->show();
    return dialog;
  }

  template <typename T>
  static T* Find(const FilterDialog& dialog, const char* name) {
    // A missing name records a test failure that carries the name; the pointer is still returned
    // to the caller.
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Reads the first four columns of one top-level row of command_list; a row that doesn't exist
  // gives an empty list. The first test shows the column order: ID, type, message, time.
  static QStringList Row(const FilterDialog& dialog, int row) {
    QStringList texts;
    const QTreeWidgetItem* item = Find<QTreeWidget>(dialog, "command_list")->topLevelItem(row);
    if (item == nullptr) return texts;
    for (int c = 0; c < 4; ++c) texts << item->text(c);
    return texts;
  }

  // Shared by every dialog a test opens, so state saved on OK survives reopening.
  FilterDialogModel model_;
  TextLookup lookup_;
  qtui::RecordingMessageSink messages_;
};

TEST_F(FilterDialogTest, FieldsFollowTheirSwitchesAndFillTheRow) {
  auto dialog = Open();
  auto* id_edit = Find<QLineEdit>(*dialog, "id_edit");
  auto* from_date = Find<QDateEdit>(*dialog, "from_date");
  auto* from_time = Find<QTimeEdit>(*dialog, "from_time");
  // Each field stays disabled until its check box is ticked. With only the edited row present,
  // nothing can be removed.
  EXPECT_FALSE(id_edit->isEnabled());
  EXPECT_FALSE(from_date->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(*dialog, "remove_command")->isEnabled());

  Find<QCheckBox>(*dialog, "id_check")->click();
  EXPECT_TRUE(id_edit->isEnabled());
  QTest::keyClicks(id_edit, "cam");
  Find<QCheckBox>(*dialog, "type_check")->click();
  // Index 1 shows as "Log In/Out" in the row and becomes "Type = 1" in the filter text.
  Find<QComboBox>(*dialog, "type_combo")->setCurrentIndex(1);
  // The time filter starts in date mode: the date edits are enabled and the time edits are not.
  // The row shows the model's dates joined by "~".
  Find<QCheckBox>(*dialog, "time_check")->click();
  EXPECT_TRUE(from_date->isEnabled());
  EXPECT_FALSE(from_time->isEnabled());
  EXPECT_EQ(Row(*dialog, 0), (QStringList{"cam", "Log In/Out", "", "2026-03-01~2026-03-03"}));

  // Time mode swaps which edits are enabled, and the row then shows only times. Setting from_time
  // to 08:00 gives "08:00:00~23:59:59".
  Find<QRadioButton>(*dialog, "mode_time")->click();
  EXPECT_FALSE(from_date->isEnabled());
  EXPECT_TRUE(from_time->isEnabled());
  Find<QTimeEdit>(*dialog, "from_time")->setTime(QTime(8, 0, 0));
  EXPECT_EQ(Row(*dialog, 0)[3], "08:00:00~23:59:59");
  // Unticking the time check empties the time column and drops the time condition from the filter.
  Find<QCheckBox>(*dialog, "time_check")->click();
  EXPECT_EQ(Row(*dialog, 0)[3], "");

  Find<QPushButton>(*dialog, "ok")->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Within one command, the Type condition comes before the ID condition, joined by AND in one
  // pair of parentheses. The ID is wrapped in % for LIKE.
  EXPECT_EQ(model_.filter_text(), "( Type = 1 AND ID LIKE '%cam%' )");
  EXPECT_TRUE(messages_.messages().empty());
}

// Ticking ID but leaving it empty makes OK refuse with one exclamation message. The dialog stays
// open, focus goes to the empty field, and the model's filter text stays empty.
TEST_F(FilterDialogTest, EmptyIdRefusesOkAndTakesTheFocus) {
  auto dialog = Open();
  Find<QCheckBox>(*dialog, "id_check")->click();
  Find<QPushButton>(*dialog, "ok")->click();
  ASSERT_EQ(messages_.messages().size(), 1u);
  EXPECT_EQ(messages_.messages()[0].text, "The field \"ID\" can't be empty!");
  EXPECT_EQ(messages_.messages()[0].icon, qtui::MessageIcon::kExclamation);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->focusWidget(), Find<QLineEdit>(*dialog, "id_edit"));
  EXPECT_EQ(model_.filter_text(), "");
}

TEST_F(FilterDialogTest, CommandsAreAddedAndRemoved) {
  auto dialog = Open();
  auto* list = Find<QTreeWidget>(*dialog, "command_list");
  auto* remove = Find<QPushButton>(*dialog, "remove_command");
  Find<QCheckBox>(*dialog, "id_check")->click();
  // Each add appends the edited command and leaves a new edited row last. Two adds therefore give
  // three rows: "a", "b" and the edited one.
  for (const char* id : {"a", "b"}) {
    Find<QLineEdit>(*dialog, "id_edit")->setText(id);
    Find<QPushButton>(*dialog, "add_command")->click();
  }
  EXPECT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(Row(*dialog, 1)[0], "b");

  list->setCurrentItem(list->topLevelItem(2));  // the edited row cannot go
  EXPECT_FALSE(remove->isEnabled());
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_TRUE(remove->isEnabled());
  // Removing row 0 leaves "b" first and disables removal again.
  remove->click();
  EXPECT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(Row(*dialog, 0)[0], "b");
  EXPECT_FALSE(remove->isEnabled());

  // The edited row becomes a message-only command, so both commands reach the filter.
  Find<QCheckBox>(*dialog, "id_check")->click();
  Find<QCheckBox>(*dialog, "message_check")->click();
  Find<QLineEdit>(*dialog, "message_edit")->setText("x");
  Find<QPushButton>(*dialog, "ok")->click();
  // Separate commands are joined by OR, each in its own parentheses, and the whole is wrapped once
  // more.
  EXPECT_EQ(model_.filter_text(), "(( ID LIKE '%b%' ) OR ( Message LIKE '%x%' ))");
}

TEST_F(FilterDialogTest, CancelKeepsTheModelAndReopeningShowsIt) {
  // Set before opening: the dialog loads its fields, switches and time mode from the model.
  model_.message_on = true;
  model_.message = "kept";
  model_.time_on = true;
  model_.time_mode = TimeMode::kBoth;
  {
    auto dialog = Open();
    EXPECT_EQ(Find<QLineEdit>(*dialog, "message_edit")->text(), "kept");
    EXPECT_TRUE(Find<QRadioButton>(*dialog, "mode_both")->isChecked());
    EXPECT_TRUE(Find<QTimeEdit>(*dialog, "to_time")->isEnabled());
    EXPECT_EQ(Find<QTimeEdit>(*dialog, "to_time")->time(), QTime(23, 59, 59));
    // Adds a command, then cancels, so the added command must not survive.
    Find<QPushButton>(*dialog, "add_command")->click();
    Find<QPushButton>(*dialog, "cancel")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
  // Cancel saves no filter into the model.
  EXPECT_TRUE(model_.saved_filters().empty());
  auto dialog = Open();
  // Reopening shows only the edited row; the command added before Cancel was discarded.
  EXPECT_EQ(Find<QTreeWidget>(*dialog, "command_list")->topLevelItemCount(), 1);
}

}  // namespace
}  // namespace kex::ledgerview
