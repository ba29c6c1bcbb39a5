/*
 * Tests ChangePasswordView against a real ChangePasswordModel and FakeServices: the fixture builds
 * and shows the dialog, finds widgets by object name, and drives them with clicks and QTest key
 * presses, then reads both the widgets and the model. The cases cover how the check boxes enable
 * boxes and OK, the sequence of refusals on OK until the model accepts, the remote-state icon and
 * tip, and the StrengthMeter's painted colours sampled pixel by pixel.
 */
#include "keyledger/qt/change_password_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "keyledger/qt/strength_meter.h"
#include "keyledger/qt/testing/fake_services.h"
#include "keyledger/qt/testing/view_fixture.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::ChangePasswordModel;
using dialogs::ChangePasswordSetup;
using testing::FakeServices;
using testing::MessageLog;

struct ChangeFixture {
  explicit ChangeFixture(ChangePasswordSetup setup = {"admin", false, false, false})
      : model(std::move(setup), [this](std::string_view key) { return services.Text(key); }), view(model, services) {
    services.echo_keys = true;
    // Showing the dialog makes isVisible meaningful for the dialog and its children.
    view.show();
  }
  template <typename W>
  W* Find(const char* name) {
    return testing::FindNamed<W>(view, name);
  }
  void Type(const char* name, const char* text) {
    auto* edit = Find<QLineEdit>(name);
    // clear() emits no textEdited, so the model sees only the keystrokes that follow; typing ""
    // therefore leaves the model's previous value unchanged.
    edit->clear();
    QTest::keyClicks(edit, text);
  }

  FakeServices services;
  MessageLog messages;
  ChangePasswordModel model;
  ChangePasswordView view;
};

TEST(ChangePasswordViewTest, TheCheckBoxesEnableTheirBoxesAndOk) {
  ChangeFixture f;
  const char* const password_widgets[] = {"newPassword", "confirmation", "meter", "newPasswordLabel",
                                          "confirmationLabel"};
  const auto password_boxes_enabled = [&](bool on) {
    for (const char* name : password_widgets) EXPECT_EQ(f.Find<QWidget>(name)->isEnabled(), on) << name;
  };
  auto* ok = f.Find<QPushButton>("ok");
  auto* hint = f.Find<QLineEdit>("newHint");
  EXPECT_EQ(f.Find<QLineEdit>("id")->text(), "admin");
  password_boxes_enabled(false);
  EXPECT_FALSE(hint->isEnabled());
  EXPECT_FALSE(ok->isEnabled());

  // Ticking New Password enables OK before anything is typed; the refusals come only when OK is
  // pressed.
  f.Find<QCheckBox>("newPasswordCheck")->click();
  password_boxes_enabled(true);
  EXPECT_TRUE(ok->isEnabled());
  f.Find<QCheckBox>("newPasswordCheck")->click();
  password_boxes_enabled(false);
  EXPECT_FALSE(ok->isEnabled());

  f.Find<QCheckBox>("newHintCheck")->click();
  EXPECT_TRUE(hint->isEnabled());
  EXPECT_TRUE(ok->isEnabled());
  f.Type("newHint", "my pet");
  EXPECT_EQ(f.model.new_hint(), "my pet");
  // Unticking clears the hint in the model, and ShowModel then empties the box too.
  f.Find<QCheckBox>("newHintCheck")->click();  // clearing it empties the box
  EXPECT_FALSE(hint->isEnabled());
  EXPECT_TRUE(hint->text().isEmpty());
  EXPECT_TRUE(f.model.new_hint().empty());
}

TEST(ChangePasswordViewTest, OkRefusesUntilTheModelAccepts) {
  ChangeFixture f;
  f.Find<QCheckBox>("newPasswordCheck")->click();
  auto* meter = f.Find<StrengthMeter>("meter");
  struct Step {
    const char* password;
    const char* confirmation;
    int fill;
    const char* refusal;  // nullptr: closes
  };
  // The steps run on one dialog in order, each retyping both boxes; the meter's fill goes 0, 33,
  // 100 with strength, a differing confirmation is refused, and a confirmation that differs only
  // in letter case is accepted.
  const Step steps[] = {
      {"", "", 0, "[NoIDPW]"},
      {"abc", "abc", 33, "[WeakPassword]"},
      {"Str0ng!pass#1", "Str0ng!pass#2", 100, "[IDS_PASS_NEW_PW]"},
      {"Str0ng!pass#1", "STR0NG!PASS#1", 100, nullptr},  // letter case is no difference here
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.password);
    // Cleared per step, so exactly one shown message is expected from each refusal.
    f.messages.shown.clear();
    f.Type("newPassword", s.password);
    f.Type("confirmation", s.confirmation);
    EXPECT_EQ(meter->fill(), s.fill);
    f.Find<QPushButton>("ok")->click();
    if (s.refusal != nullptr) {
      ASSERT_EQ(f.messages.shown.size(), 1u);
      EXPECT_EQ(f.messages.shown[0].text, s.refusal);
      EXPECT_TRUE(f.view.isVisible());
    } else {
      EXPECT_TRUE(f.messages.shown.empty());
      EXPECT_EQ(f.view.result(), QDialog::Accepted);
    }
  }
  // The model keeps the new password as typed in its own box, not the confirmation's text.
  EXPECT_EQ(f.model.new_password(), "Str0ng!pass#1");
}

TEST(ChangePasswordViewTest, RemoteModeShowsTheServerStateWithItsTip) {
  struct Case {
    bool remote;
    bool online;
    const char* tip;
  };
  // Without remote mode only the hidden icon is checked; the tips keep the model's double space.
  const Case cases[] = {
      {false, false, ""},
      {true, true, "Remote  Authentication Server Online."},
      {true, false, "Remote  Authentication Server Offline."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    // A fresh fixture per case, because the icon and tip are set only when the view is built.
    ChangeFixture f({"", false, c.remote, c.online});
    auto* state = f.Find<QLabel>("remoteState");
    EXPECT_EQ(state->isVisible(), c.remote);
    if (c.remote) {
      EXPECT_EQ(state->toolTip(), c.tip);
    }
  }
}

// The colour at `x` of a gradient from `a` to `b` that is `length` long.
QColor Between(const QColor& a, const QColor& b, int x, int length) {
  // Linear interpolation, truncated; for grade 1 at x = 64 of 70, t ≈ 0.914 and green = 153 *
  // 0.914 ≈ 139, giving (220, 139, 0).
  const double t = static_cast<double>(x) / length;
  const auto mix = [t](int from, int to) { return static_cast<int>(from + (to - from) * t); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

void ExpectNear(const QColor& got, const QColor& want, const char* where) {
  // A tolerance of 6 per channel absorbs rounding and antialiasing in the painted gradient.
  EXPECT_NEAR(got.red(), want.red(), 6) << where;
  EXPECT_NEAR(got.green(), want.green(), 6) << where;
  EXPECT_NEAR(got.blue(), want.blue(), 6) << where;
}

// The meter's fill sampled from its pixels: the bar's start, a point inside
// the bar, and the background just past it.
TEST(StrengthMeterTest, PaintsTheFillOfEachGrade) {
  constexpr int kWidth = 200;
  const QColor grey(0xC3, 0xC3, 0xC3);
  struct Case {
    int grade;
    bool enabled;
    int bar_width;
    QColor from, to;
    int gradient_end;
  };
  // Bar widths 66, 132 and 200 out of 200; for grades 1 and 2 the gradient's end lies past the
  // bar, so the bar's far edge never reaches the `to` colour.
  const Case cases[] = {
      {0, true, 0, {}, {}, 0},
      {1, true, 66, QColor(220, 0, 0), QColor(220, 153, 0), 70},      // red to amber
      {2, true, 132, QColor(255, 153, 0), QColor(220, 220, 0), 150},  // orange to yellow
      {3, true, 200, QColor(220, 220, 0), QColor(0, 220, 0), 200},    // yellow to green
      {3, false, 0, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "grade " << c.grade << (c.enabled ? "" : " disabled"));
    StrengthMeter meter;
    meter.resize(kWidth, 10);
    meter.SetGrade(c.grade);
    meter.setEnabled(c.enabled);
    const QImage image = meter.grab().toImage();
    ASSERT_EQ(image.width(), kWidth);
    // The background is 0xC3 grey when enabled and 0xD7 when disabled; a disabled meter at grade 3
    // paints no bar.
    const QColor background = c.enabled ? grey : QColor(0xD7, 0xD7, 0xD7);
    // One pixel past the bar, skipped for a full bar since x = 201 would lie outside the 200-pixel
    // image.
    if (c.bar_width < kWidth) ExpectNear(image.pixelColor(c.bar_width + 1, 5), background, "past the bar");
    if (c.bar_width == 0) {
      ExpectNear(image.pixelColor(0, 5), background, "start");
      continue;
    }
    ExpectNear(image.pixelColor(0, 5), c.from, "start");
    // Two pixels inside the bar's end, where the gradient is furthest along.
    const int inside = c.bar_width - 2;
    ExpectNear(image.pixelColor(inside, 5), Between(c.from, c.to, inside, c.gradient_end), "inside");
  }
}

}  // namespace
}  // namespace kex::keyledger::qt
