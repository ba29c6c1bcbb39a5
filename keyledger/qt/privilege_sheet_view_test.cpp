/*
 * Drives the privilege sheet view through widgets found by object name, using a model built from
 * the built-in page definitions. Each test checks what the widgets show and what the model writes
 * back into the privilege sets. The text lookup wraps every key in brackets, so a shown message
 * can be compared with its resource key.
 */
#include "keyledger/qt/privilege_sheet_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>

#include "keyledger/dialogs/test_setup.h"
#include "keyledger/qt/testing/fake_services.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::PrivilegeSheetModel;
using testing::MessageLog;

using dialogs::testing::MakeSet;

// The resource's sheet with every set empty and every bit allowed, unless a
// test loads its own.
struct SheetFixture {
  SheetFixture()
      : model(dialogs::ReadPageDefinitions(dialogs::MeminiText(), {}),
              [](std::string_view key) { return "[" + std::string(key) + "]"; }),
        view(model, {}) {
    // Opens every page's editable limit to all bits before the first Load. Tests that narrow a
    // limit change `level` and call Load again.
    for (TemplatePage& page : level.pages) page.editable = MakeSet(kAllBits, 0xFFFF, kAllBits, 0xFFFF);
    Load();
    view.show();
  }
  void Load() {
    model.Load(sets, level);
    view.Reload();
  }
  // Looks for a widget inside tab "page<N>". When the page or the widget is missing, it records a
  // test failure and returns null.
  template <typename W>
  W* In(int page, const char* name) {
    auto* p = view.findChild<QWidget*>(QStringLiteral("page%1").arg(page));
    EXPECT_NE(p, nullptr) << "page" << page;
    W* w = p == nullptr ? nullptr : p->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Reads into a copy of the loaded sets, so only the model's changes differ. Pages are numbered
  // from 1, so page N's set is index N - 1.
  PrivilegeSet Read(int page) {
    std::array<PrivilegeSet, kPageSlots> read = sets;
    model.ReadInto(read);
    return read[static_cast<std::size_t>(page - 1)];
  }

  MessageLog messages;
  PrivilegeSheetModel model;
  PrivilegeSheetView view;
  std::array<PrivilegeSet, kPageSlots> sets{};
  LevelTemplate level{};
};

TEST(PrivilegeSheetViewTest, OneTabPerShownPage) {
  SheetFixture f;
  ASSERT_EQ(f.view.objectName(), "sheet");
  const char* const captions[] = {"Station", "Replay", "Portal", "Control Center", "Shroud", "Other"};
  // The sheet shows only these six page numbers, so numbers 2, 4, 6 and 7 have no tab.
  const int numbers[] = {1, 3, 5, 8, 9, 10};
  ASSERT_EQ(f.view.count(), 6);
  for (int tab = 0; tab < 6; ++tab) {
    EXPECT_EQ(f.view.tabText(tab), captions[tab]);
    EXPECT_EQ(f.view.widget(tab)->objectName(), QStringLiteral("page%1").arg(numbers[tab]));
  }
  // isVisibleTo the tab's own page makes the answer independent of which tab is current.
  EXPECT_FALSE(f.In<QCheckBox>(1, "item12")->isVisibleTo(f.view.widget(0)));
  EXPECT_TRUE(f.In<QCheckBox>(1, "item18")->isVisibleTo(f.view.widget(0)));
  EXPECT_FALSE(f.In<QWidget>(8, "cameraGroup")->isVisibleTo(f.view.widget(3)));
  EXPECT_TRUE(f.In<QWidget>(9, "cameraGroup")->isVisibleTo(f.view.widget(4)));
  EXPECT_FALSE(f.In<QWidget>(9, "audioGroup")->isVisibleTo(f.view.widget(4)));
}

TEST(PrivilegeSheetViewTest, NextRelabelsTheBoxesAndClicksReachTheSet) {
  SheetFixture f;
  // Bit b of camera_mask is camera b + 1, so bit 19 is camera 20. After Next the boxes show
  // 17..32, so box 4 stands for camera 20 (17 + 3) and shows it checked.
  f.sets[0] = MakeSet(uint64_t{1} << 19, 0, 0, 0);  // camera 20
  f.Load();
  auto* next = f.In<QPushButton>(1, "cameraNext");
  auto* box4 = f.In<QCheckBox>(1, "camera4");
  EXPECT_EQ(f.In<QCheckBox>(1, "camera1")->text(), "1");
  EXPECT_FALSE(box4->isChecked());
  next->click();
  EXPECT_EQ(f.In<QCheckBox>(1, "camera1")->text(), "17");
  EXPECT_EQ(f.In<QCheckBox>(1, "camera16")->text(), "32");
  EXPECT_EQ(box4->text(), "20");
  EXPECT_TRUE(box4->isChecked());
  EXPECT_EQ(f.In<QCheckBox>(1, "audio1")->text(), "1");

  // Box camera1 now stands for camera 17, which is bit 16. Item 17 is the first item of fn2, which
  // is bit 0x0001.
  f.In<QCheckBox>(1, "camera1")->click();
  f.In<QCheckBox>(1, "item17")->click();
  EXPECT_EQ(f.Read(1).camera_mask, (uint64_t{1} << 19) | (uint64_t{1} << 16));
  EXPECT_EQ(f.Read(1).fn2, 0x0001);
}

TEST(PrivilegeSheetViewTest, BoxesBeyondTheLimitAreDisabled) {
  SheetFixture f;
  // MakeSet takes camera, fn, audio and fn2 masks. Camera 0x0003 allows boxes 1 and 2, fn 0x0001
  // allows item 1 only, and audio 0 disables every audio box. cameraAll therefore sets only
  // 0x0003.
  f.level.pages[0].editable = MakeSet(0x0003, 0x0001, 0, 0);
  f.Load();
  EXPECT_TRUE(f.In<QCheckBox>(1, "camera2")->isEnabled());
  EXPECT_FALSE(f.In<QCheckBox>(1, "camera3")->isEnabled());
  EXPECT_TRUE(f.In<QCheckBox>(1, "item1")->isEnabled());
  EXPECT_FALSE(f.In<QCheckBox>(1, "item2")->isEnabled());
  EXPECT_FALSE(f.In<QCheckBox>(1, "audio1")->isEnabled());
  f.In<QPushButton>(1, "cameraAll")->click();
  EXPECT_TRUE(f.In<QCheckBox>(1, "camera2")->isChecked());
  EXPECT_FALSE(f.In<QCheckBox>(1, "camera3")->isChecked());
  EXPECT_EQ(f.Read(1).camera_mask, 0x0003u);

  // Making the whole sheet read-only and reloading disables the group buttons as well as the
  // boxes.
  f.model.set_editable(false);
  f.view.Reload();
  EXPECT_FALSE(f.In<QCheckBox>(1, "camera2")->isEnabled());
  EXPECT_FALSE(f.In<QPushButton>(1, "cameraAll")->isEnabled());
}

TEST(PrivilegeSheetViewTest, ReplayItem6OffDisablesTheRestOfThePage) {
  SheetFixture f;
  f.view.setCurrentIndex(1);
  auto* gate = f.In<QCheckBox>(3, "item6");
  const auto rest_enabled = [&](bool on) {
    for (const char* name : {"item1", "item7", "camera1", "audio16", "cameraAll", "audioNone"}) {
      EXPECT_EQ(f.In<QWidget>(3, name)->isEnabled(), on) << name;
    }
  };
  EXPECT_TRUE(gate->isEnabled());
  EXPECT_FALSE(f.In<QCheckBox>(3, "item4")->isVisibleTo(f.view.widget(1)));
  rest_enabled(false);
  gate->click();
  rest_enabled(true);
  // Item 6 is fn bit 5, 0x0020.
  EXPECT_EQ(f.Read(3).fn, 0x0020);
  gate->click();
  rest_enabled(false);
}

TEST(PrivilegeSheetViewTest, ARefusedConnectionTimeKeepsThePortalTab) {
  SheetFixture f;
  f.view.setCurrentIndex(2);
  auto* seconds = f.In<QLineEdit>(5, "seconds");
  EXPECT_FALSE(seconds->isEnabled());
  // The seconds field is enabled only while item 16 is checked.
  f.In<QCheckBox>(5, "item16")->click();
  ASSERT_TRUE(seconds->isEnabled());
  seconds->selectAll();
  // Replacing the text with "5" gives a value the model refuses when the tab changes. Appending
  // "0" below gives 50, which is accepted and stored in page 5's fn2.
  QTest::keyClicks(seconds, "5");
  f.view.setCurrentIndex(0);
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, "[IDS_X82_PW_WEB_TIME_ERR]");
  EXPECT_EQ(f.view.currentIndex(), 2);
  EXPECT_EQ(f.model.current_tab(), 2);

  QTest::keyClicks(seconds, "0");
  f.view.setCurrentIndex(0);
  EXPECT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.view.currentIndex(), 0);
  EXPECT_EQ(f.Read(5).fn2, 50);
}

}  // namespace
}  // namespace kex::keyledger::qt
