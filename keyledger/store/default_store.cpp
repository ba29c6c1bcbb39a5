/*
 * Builds the store of a fresh machine from the first-run answers. FillDefaultStore resets the
 * header but keeps its version words, writes the built-in templates, puts the disabled Guest in
 * record 0 and the Supervisor in record 1, then records the Supervisor's e-mail entry in the
 * lists. IsValidFirstRun is the check the caller runs first. FillSupervisor reads the level
 * templates from the header, so they must be filled before it runs.
 */
#include "keyledger/store/default_store.h"

#include <algorithm>
#include <cstring>

#include "keyledger/store/account_info.h"
#include "keyledger/store/email_list.h"
#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::CopyToField;

// Only the first six page slots give Guest camera and audio mask 1; every later slot stays zero
// from the reset in FillGuest.
constexpr int kGuestCameraPages = 6;
constexpr int32_t kRecordFormat = 3;
// 2002-01-01, a Tuesday: both dates of the "Guest" record.
constexpr platform::SystemTime kGuestDate{2002, 1, 2, 1, 0, 0, 0, 0};

void FillGuest(AccountRecord& guest) {
  guest = AccountRecord{};
  CopyToField(guest.id, kGuestId);
  guest.disabled = 1;
  guest.level = kLevelGuest;
  guest.dvr_mode = kDvrModeAll;
  guest.first_date = kGuestDate;
  guest.second_date = kGuestDate;
  guest.format_marker = kRecordFormat;
  for (int p = 0; p < kGuestCameraPages; ++p) {
    guest.pages[p].camera_mask = 1;
    guest.pages[p].audio_mask = 1;
  }
}

void FillSupervisor(AccountRecord& r, const StoreHeader& header, const FirstRunInfo& info,
                    bool directory_mode) {
  r = AccountRecord{};
  CopyToField(r.id, info.id);
  CopyToField(r.password, info.password);
  // In directory mode the hint stays empty, as the reset left it.
  if (!directory_mode) CopyToField(r.hint, info.hint);
  r.disabled = 0;
  r.level = kLevelSupervisor;
  r.first_date = info.now;
  r.second_date = info.now;
  r.format_marker = kRecordFormat;
  r.last_use.year = 0xFFFF;
  // Reads the header's templates, so FillBuiltinTemplates must already have run on this header.
  const LevelTemplate& sup = header.templates[LevelIndex(kLevelSupervisor)];
  for (int p = 0; p < kPageSlots; ++p) r.pages[p] = sup.pages[p].defaults;
}

}  // namespace

bool IsValidFirstRun(const FirstRunInfo& info) {
  auto fits = [](const std::string& s, std::size_t max) {
    // Sizes are counted in bytes, and a NUL anywhere in the text fails the check.
    return s.size() <= max && s.find('\0') == std::string::npos;
  };
  return !info.id.empty() && !platform::text::EqualsIgnoreCase(info.id, "guest") && fits(info.id, kMaxIdLength) &&
         fits(info.password, kMaxPasswordLength) && fits(info.hint, kMaxHintLength) &&
         fits(info.email, kMaxEmailTextLength);
}

void FillDefaultStore(StoreBlock& block, StoreLists& lists, const FirstRunInfo& info,
                      bool directory_mode) {
  StoreHeader& h = block.header;
  uint16_t version[4];
  std::memcpy(version, h.version, sizeof(version));
  // All four words zero means the block never held a version, so it gets kNewBlockVersion; any
  // nonzero word keeps all four as they were.
  if (std::all_of(version, version + 4, [](uint16_t v) { return v == 0; })) {
    std::memcpy(version, kNewBlockVersion, sizeof(version));
  }
  h = StoreHeader{};
  std::memcpy(h.version, version, sizeof(version));
  h.last_index = 1;
  h.page_count = kPagesInUse;
  h.auto_login = info.auto_login ? 1 : 0;
  if (info.auto_login) {
    CopyToField(h.auto_login_id, info.id);
    CopyToField(h.auto_login_password, info.password);
  }
  CopyToField(h.current_id, info.id);
  CopyToField(h.current_password, info.password);
  FillBuiltinTemplates(h);

  FillGuest(block.records[0]);
  FillSupervisor(block.records[1], h, info, directory_mode);

  AccountInfo account;
  account.id = info.id;
  account.password = info.password;
  account.level = kLevelSupervisor;
  account.email_text = info.email;
  account.email_enabled = !info.email.empty();
  RecordEmailEntry(lists, account, /*case_sensitive=*/false);
}

}  // namespace kex::keyledger
