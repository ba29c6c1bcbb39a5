#include "keyledger/store/email_list.h"

#include <algorithm>

#include "keyledger/store/block_access.h"
#include "platform/text.h"

namespace kex::keyledger {

using platform::text::CopyToField;
using platform::text::FieldView;

void RemoveEmailEntry(StoreLists& lists, std::string_view id, bool case_sensitive) {
  std::erase_if(lists.emails, [&](const EmailEntry& e) {
    return SameId(FieldView(e.id), id, case_sensitive);
  });
}

void RecordEmailEntry(StoreLists& lists, const AccountInfo& info, bool case_sensitive) {
  if (info.email_text.empty()) {
    RemoveEmailEntry(lists, info.id, case_sensitive);
    return;
  }
  auto it = std::find_if(lists.emails.begin(), lists.emails.end(), [&](const EmailEntry& e) {
    return SameId(FieldView(e.id), info.id, case_sensitive);
  });
  if (it == lists.emails.end()) it = lists.emails.insert(lists.emails.end(), EmailEntry{});
  EmailEntry& entry = *it;
  entry = EmailEntry{};
  CopyToField(entry.id, info.id);
  CopyToField(entry.password, info.password);
  CopyToField(entry.text, info.email_text);
  entry.enabled = info.email_enabled ? 1 : 0;
  entry.level = info.level;
}

}  // namespace kex::keyledger
