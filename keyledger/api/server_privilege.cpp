#include "keyledger/api/server_privilege.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "keyledger/api/change.h"
#include "keyledger/api/checks.h"
#include "keyledger/api/frame.h"
#include "keyledger/api/records.h"
#include "keyledger/store/block_access.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

KL_SHORT_SET ShortSet(const PrivilegeSet& s) {
  KL_SHORT_SET out;
  out.camera_mask = static_cast<uint16_t>(s.camera_mask);
  out.fn = s.fn;
  out.audio_mask = static_cast<uint16_t>(s.audio_mask);
  out.fn2 = s.fn2;
  return out;
}

}  // namespace

bool RestrictionAllows(CMyButler& store, uint16_t mode, int32_t number, int32_t dvr) {
  switch (mode) {
    case kDvrModeAll:
      return true;
    case kDvrModeOne:
      return dvr >= 0 && number == dvr;
    case kDvrModeGroup:
      return dvr >= 0 && store.IsGroupMember(number, dvr);
    default:
      return false;
  }
}

uint16_t PrivilegeExQuery(int layout_arg, KL_PRIVILEGE_EX_RECORD* record, int32_t dvr) {
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout || record == nullptr) return PW_ERROR_PARAM;
  const int32_t capacity = record->count;
  void* const sets = record->sets;
  if (capacity < 0 || (capacity > 0 && sets == nullptr)) return PW_ERROR_PARAM;

  Frame frame;
  if (!frame.ok()) return frame.result();
  Library& lib = frame.lib();
  CMyButler& store = lib.butler();
  const std::string id(FieldView(record->id));
  if (CheckPassword(lib, id, FieldView(record->password)) != PW_ERROR_OK) return PW_ERROR_PASSWORD;

  AccountInfo info;
  if (store.GetAccountInfoForDvr(id, kPageSlots, dvr, &info) != StoreResult::kOk) return PW_ERROR_PASSWORD;
  if (!RestrictionAllows(store, info.dvr_mode, info.dvr_number, dvr)) return PW_ERROR_PASSWORD;
  if (store.CheckExpiry(id, lib.LocalNow())) return PW_ERROR_DISABLED;
  if (const uint16_t valid = IsIDVaild_R(id.c_str(), 0) & 0xFFFF; valid != PW_ERROR_OK) return valid;

  record->level = info.level;
  record->disabled = info.disabled;
  record->word134 = info.word134;
  std::memcpy(record->settings, info.settings.data(), sizeof record->settings);
  const std::size_t cap = static_cast<std::size_t>(capacity);
  const std::size_t copied = std::min(cap, info.pages.size());
  if (*layout == Layout::k64Cameras) {
    auto* out = static_cast<uint8_t*>(sets);
    if (cap > 0) std::memset(out, 0, cap * sizeof(MB_STC_PS_83));
    for (std::size_t i = 0; i < copied; ++i) {
      std::memcpy(out + i * sizeof(MB_STC_PS_83), &info.pages[i], sizeof(MB_STC_PS_83));
    }
  } else {
    auto* out = static_cast<uint8_t*>(sets);
    if (cap > 0) std::memset(out, 0, cap * sizeof(KL_SHORT_SET));
    for (std::size_t i = 0; i < copied; ++i) {
      const KL_SHORT_SET s = ShortSet(info.pages[i]);
      std::memcpy(out + i * sizeof(KL_SHORT_SET), &s, sizeof s);
    }
  }
  record->count = static_cast<int32_t>(info.pages.size());
  return PW_ERROR_OK;
}

uint16_t ChangePasswordForDvr(KL_CHANGE_PASSWORD_REQUEST request, int32_t dvr) {
  {
    Frame frame;
    if (!frame.ok()) return frame.result();
    CMyButler& store = frame.lib().butler();
    AccountInfo info;
    if (store.GetAccountInfo(FieldView(request.id), 0, &info) != StoreResult::kOk) return PW_ERROR_PASSWORD;
    if (!RestrictionAllows(store, info.dvr_mode, info.dvr_number, dvr)) return PW_ERROR_PASSWORD;
  }
  request.show_dialog = 0;
  return ChangePassword(request);
}

uint16_t CameraCombinations(int page, int layout_arg, void* masks, int* count) {
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout || count == nullptr) return PW_ERROR_PARAM;
  const int wanted = *count;
  if (wanted < 0 || (wanted > 0 && masks == nullptr)) return PW_ERROR_PARAM;
  Frame frame;
  if (!frame.ok()) return frame.result();
  if (wanted == 0) return PW_ERROR_OK;
  page = PageOf(page);

  std::vector<uint64_t> found;
  bool page_ok = true;
  const bool read = StoreResult::kOk == frame.lib().butler().ReadStore([&](const StoreBlock& block, const StoreLists&) {
    if (page < 1 || page > PageCount(block.header)) {
      page_ok = false;
      return;
    }
    std::unordered_set<uint64_t> seen;
    const int32_t last = LastIndex(block.header);
    for (int32_t i = 0; i <= last && found.size() < kMaxCameraCombinations; ++i) {
      const uint64_t mask = block.records[i].pages[page - 1].camera_mask;
      if (seen.insert(mask).second) found.push_back(mask);
    }
  });
  if (!read) return PW_ERROR_LOCK;
  if (!page_ok) return PW_ERROR_PARAM;

  const std::size_t n = std::min(found.size(), static_cast<std::size_t>(wanted));
  auto* out = static_cast<uint8_t*>(masks);
  for (std::size_t i = 0; i < n; ++i) {
    if (*layout == Layout::k64Cameras) {
      std::memcpy(out + i * sizeof(uint64_t), &found[i], sizeof(uint64_t));
    } else {
      const uint16_t low = static_cast<uint16_t>(found[i]);
      std::memcpy(out + i * sizeof(uint16_t), &low, sizeof low);
    }
  }
  *count = static_cast<int>(n);
  return PW_ERROR_OK;
}

}  // namespace kex::keyledger
