// Small helpers for reading the shared block safely: the header's counts are
// kept within the block's capacity whatever another process wrote there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "keyledger/store/layout.h"
#include "platform/text.h"

namespace kex::keyledger {

// The highest record index in use, within 0 to kMaxLastIndex.
inline int32_t LastIndex(const StoreHeader& header) {
  const int32_t last = header.last_index;  // a copy: the field is packed
  return std::clamp<int32_t>(last, 0, kMaxLastIndex);
}

// The number of application pages in use, within 0 to kPageSlots.
inline int PageCount(const StoreHeader& header) {
  const int count = header.page_count;
  return std::min(count, kPageSlots);
}

// The key of an account's DVR privilege profiles: its ID in upper case.
inline std::string ProfileKey(std::string_view id) { return platform::text::ToUpper(id); }

// The name of the profile of DVR `dvr`: the number in decimal.
inline std::string ProfileName(int32_t dvr) { return std::to_string(dvr); }

inline std::string_view IdOf(const AccountRecord& r) { return platform::text::FieldView(r.id); }
inline std::string_view HintOf(const AccountRecord& r) { return platform::text::FieldView(r.hint); }

// IDs (and hints) compare without regard to case unless the store's case
// option is set.
inline bool SameId(std::string_view a, std::string_view b, bool case_sensitive) {
  return case_sensitive ? a == b : platform::text::EqualsIgnoreCase(a, b);
}

}  // namespace kex::keyledger
