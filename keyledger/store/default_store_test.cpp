/*
 * Checks that FillDefaultStore writes the header, the Guest and Supervisor records and the e-mail
 * entry from the first-run answers. It also checks that the dialog's choices take effect:
 * auto-login, directory mode, no e-mail and a version already in the block. Last, it checks that
 * IsValidFirstRun rejects each answer that does not fit.
 */
#include "keyledger/store/default_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

constexpr platform::SystemTime kNow{2024, 6, 3, 10, 14, 30, 5, 0};

// Answers that pass IsValidFirstRun; each case copies them and changes one thing.
FirstRunInfo Info() {
  FirstRunInfo info;
  info.id = "admin";
  info.password = "s3cret";
  info.hint = "the usual";
  info.email = "ops@example.org";
  info.now = kNow;
  return info;
}

TEST(DefaultStoreTest, GuestAndSupervisor) {
  auto block = std::make_unique<StoreBlock>();
  StoreLists lists;
  FillDefaultStore(*block, lists, Info(), /*directory_mode=*/false);

  const StoreHeader& h = block->header;
  EXPECT_EQ(+h.last_index, 1);
  EXPECT_EQ(+h.page_count, 12);
  EXPECT_EQ(+h.auto_login, 0);
  EXPECT_EQ(FieldView(h.auto_login_id), "");
  EXPECT_EQ(FieldView(h.current_id), "admin");
  EXPECT_EQ(FieldView(h.current_password), "s3cret");
  // The new-block version, since the block brought no version of its own.
  EXPECT_EQ(h.version[0], 5);
  EXPECT_EQ(h.version[1], 1);
  EXPECT_EQ(OptionWord(*block), 0);

  const AccountRecord& guest = block->records[0];
  EXPECT_EQ(FieldView(guest.id), "Guest");
  EXPECT_EQ(+guest.disabled, 1);
  EXPECT_EQ(+guest.level, kLevelGuest);
  EXPECT_EQ(+guest.format_marker, 3);
  EXPECT_EQ(+guest.first_date.year, 2002);
  EXPECT_EQ(+guest.first_date.month, 1);
  EXPECT_EQ(+guest.first_date.day, 1);
  // kGuestDate lists the day of week before the day, so its third value, 2, is the day of week and
  // its fourth, 1, is the day.
  EXPECT_EQ(+guest.first_date.day_of_week, 2);
  EXPECT_EQ(guest.second_date, guest.first_date);
  for (int p = 0; p < kPageSlots; ++p) {
    // kGuestCameraPages is 6, so slots 0 to 5 carry mask 1 and every later slot carries none.
    const uint64_t mask = p < 6 ? 1 : 0;
    EXPECT_EQ(+guest.pages[p].camera_mask, mask) << p;
    EXPECT_EQ(+guest.pages[p].audio_mask, mask) << p;
    EXPECT_EQ(+guest.pages[p].fn, 0) << p;
  }

  const AccountRecord& sup = block->records[1];
  EXPECT_EQ(FieldView(sup.id), "admin");
  EXPECT_EQ(FieldView(sup.password), "s3cret");
  EXPECT_EQ(FieldView(sup.hint), "the usual");
  EXPECT_EQ(+sup.disabled, 0);
  EXPECT_EQ(+sup.level, kLevelSupervisor);
  EXPECT_EQ(sup.first_date, kNow);
  EXPECT_EQ(sup.second_date, kNow);
  EXPECT_EQ(+sup.last_use.year, 0xFFFF);
  EXPECT_EQ(+sup.flags, 0u);
  for (int p = 0; p < kPageSlots; ++p) {
    // Each Supervisor page must equal the built-in template's defaults byte for byte; slot p is
    // compared with the template asked for page p + 1.
    const PrivilegeSet expected = BuiltinTemplate(3, p + 1).defaults;
    EXPECT_EQ(std::memcmp(&sup.pages[p], &expected, sizeof(expected)), 0) << p;
  }

  ASSERT_EQ(lists.emails.size(), 1u);
  EXPECT_EQ(FieldView(lists.emails[0].id), "admin");
  EXPECT_EQ(FieldView(lists.emails[0].text), "ops@example.org");
  EXPECT_EQ(+lists.emails[0].enabled, 1);
  EXPECT_EQ(+lists.emails[0].level, kLevelSupervisor);
}

TEST(DefaultStoreTest, ChoicesOfTheFirstRunDialog) {
  auto block = std::make_unique<StoreBlock>();
  block->header.version[0] = 9;  // a version already in the block is kept
  StoreLists lists;
  FirstRunInfo info = Info();
  info.auto_login = true;
  info.email.clear();
  // With auto-login on, the ID and password are also copied into the header's auto-login fields.
  FillDefaultStore(*block, lists, info, /*directory_mode=*/true);

  EXPECT_EQ(block->header.version[0], 9);
  EXPECT_EQ(+block->header.auto_login, 1);
  EXPECT_EQ(FieldView(block->header.auto_login_id), "admin");
  EXPECT_EQ(FieldView(block->header.auto_login_password), "s3cret");
  EXPECT_EQ(FieldView(block->records[1].hint), "");  // no hints in directory mode
  EXPECT_TRUE(lists.emails.empty());                 // no text, no entry
}

TEST(DefaultStoreTest, FirstRunAnswersMustFitTheirFields) {
  FirstRunInfo ok = Info();
  EXPECT_TRUE(IsValidFirstRun(ok));
  FirstRunInfo bad = ok;
  bad.id.clear();
  EXPECT_FALSE(IsValidFirstRun(bad));
  bad = ok;
  // 33 bytes is one past the 32 an ID may hold; the 65-byte hint below is likewise one past its
  // 64.
  bad.id = std::string(33, 'a');
  EXPECT_FALSE(IsValidFirstRun(bad));
  // The built-in Guest's ID is refused in any letter case.
  for (const char* guest : {"guest", "GUEST", "Guest"}) {
    bad = ok;
    bad.id = guest;
    EXPECT_FALSE(IsValidFirstRun(bad)) << guest;
  }
  bad = ok;
  bad.password = std::string(33, 'a');
  EXPECT_FALSE(IsValidFirstRun(bad));
  bad = ok;
  bad.hint = std::string(65, 'a');
  EXPECT_FALSE(IsValidFirstRun(bad));
}

}  // namespace
}  // namespace kex::keyledger
