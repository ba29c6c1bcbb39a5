#include "keyledger/store/dvr_rules.h"

#include "keyledger/store/dvr_list.h"

namespace kex::keyledger {
namespace {

void SetBit(DvrBitmap& bitmap, int32_t dvr) {
  if (dvr < 0 || dvr >= kBitmapDvrLimit) return;
  bitmap[static_cast<std::size_t>(dvr / 8)] |= static_cast<uint8_t>(1u << (dvr % 8));
}

}  // namespace

bool AccountMayUseDvr(const AccountRecord& record, const StoreLists& lists, int32_t dvr) {
  if (record.disabled != 0) return false;
  switch (record.dvr_mode) {
    case kDvrModeAll:
      return true;
    case kDvrModeOne:
      return dvr >= 0 && record.dvr_number == dvr;
    case kDvrModeGroup: {
      const DvrGroup* group = FindGroup(lists, record.dvr_number);
      return group != nullptr && group->in_use && IsGroupMember(*group, dvr);
    }
    default:
      return false;
  }
}

DvrBitmap AccountDvrBitmap(const AccountRecord& record, const StoreLists& lists) {
  DvrBitmap bitmap{};
  switch (record.dvr_mode) {
    case kDvrModeAll:
      bitmap.fill(0xFF);
      break;
    case kDvrModeOne:
      SetBit(bitmap, record.dvr_number);
      break;
    case kDvrModeGroup: {
      const DvrGroup* group = FindGroup(lists, record.dvr_number);
      if (group != nullptr && group->in_use) {
        for (int32_t member : group->members) SetBit(bitmap, member);
      }
      break;
    }
    default:
      break;
  }
  return bitmap;
}

std::vector<int32_t> AccountDvrNumbers(const AccountRecord& record, const StoreLists& lists) {
  std::vector<int32_t> numbers;
  switch (record.dvr_mode) {
    case kDvrModeAll:
      for (const DvrEntry& e : lists.dvrs) {
        if (e.in_use) numbers.push_back(e.number);
      }
      break;
    case kDvrModeOne:
      numbers.push_back(int32_t{record.dvr_number});
      break;
    case kDvrModeGroup:
      if (const DvrGroup* group = FindGroup(lists, record.dvr_number)) numbers = group->members;
      break;
    default:
      break;
  }
  return numbers;
}

}  // namespace kex::keyledger
