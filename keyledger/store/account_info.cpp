#include "keyledger/store/account_info.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace kex::keyledger {

using platform::text::CopyToField;
using platform::text::FieldView;

SettingsBlock SettingsOf(const AccountRecord& record) {
  SettingsBlock settings;
  std::memcpy(settings.data(), reinterpret_cast<const uint8_t*>(&record) + kSettingsOffset,
              kSettingsSize);
  return settings;
}

void WriteSettings(AccountRecord& record, const SettingsBlock& settings) {
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + kSettingsOffset, settings.data(),
              kSettingsSize);
}

bool FitsFields(const AccountInfo& info) {
  auto fits = [](const std::string& s, std::size_t max) {
    return s.size() <= max && s.find('\0') == std::string::npos;
  };
  return fits(info.id, kMaxIdLength) && fits(info.password, kMaxPasswordLength) &&
         fits(info.hint, kMaxHintLength) && fits(info.email_text, kMaxEmailTextLength) &&
         info.pages.size() <= static_cast<std::size_t>(kPageSlots);
}

AccountInfo InfoFromRecord(const AccountRecord& record, int pages) {
  AccountInfo info;
  info.id = std::string(FieldView(record.id));
  info.password = std::string(FieldView(record.password));
  info.hint = std::string(FieldView(record.hint));
  info.disabled = record.disabled;
  info.level = record.level;
  info.word134 = record.word134;
  info.dvr_mode = record.dvr_mode;
  info.dvr_number = record.dvr_number;
  info.settings = SettingsOf(record);
  const int n = std::clamp(pages, 0, kPageSlots);
  info.pages.assign(record.pages, record.pages + n);
  return info;
}

void WriteInfoFields(const AccountInfo& info, bool with_hint, AccountRecord& record) {
  CopyToField(record.password, info.password);
  if (with_hint) CopyToField(record.hint, info.hint);
  record.disabled = info.disabled;
  record.level = info.level;
  record.word134 = info.word134;
  record.dvr_mode = info.dvr_mode;
  record.dvr_number = info.dvr_number;
  WriteSettings(record, info.settings);
  const std::size_t n = std::min<std::size_t>(info.pages.size(), kPagesInUse);
  std::copy_n(info.pages.begin(), n, record.pages);
}

ProfileMap CarriedProfiles(const AccountInfo& info) {
  ProfileMap out;
  for (const auto& [name, table] : info.profiles) {
    ProfileTable kept{};
    std::copy_n(table.pages, kPagesInUse, kept.pages);
    out.emplace(name, kept);
  }
  return out;
}

}  // namespace kex::keyledger
