#include "scrubber/uninstall_marker.h"

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "common/keyset/key_set_choice.h"
#include "platform/profile_file.h"
#include "platform/text.h"

namespace kex::scrubber {

ScrubberSettings ScrubberSettings::Load(const platform::DataRoot& root) {
  const platform::ProfileFile file(root.Path(kFileName));
  ScrubberSettings settings;
  settings.marker_text = file.GetString(kSection, "MarkerText", kDefaultMarkerText);
  settings.pass_phrase = file.GetString(kSection, "PassPhrase", kDefaultPassPhrase);
  return settings;
}

Status ScrubberSettings::Validate() const {
  if (marker_text.size() != kMarkerTextLength) {
    return Status::InvalidArgument("[Scrubber] MarkerText must be 22 characters long, not " +
                                   std::to_string(marker_text.size()));
  }
  if (pass_phrase.size() != kPassPhraseLength) {
    return Status::InvalidArgument("[Scrubber] PassPhrase must be 23 characters long, not " +
                                   std::to_string(pass_phrase.size()));
  }
  return Status::Ok();
}

UninstallMarker::UninstallMarker(platform::DataRoot root, ScrubberSettings settings,
                                 MarkerOptions options)
    : root_(std::move(root)), settings_(std::move(settings)), options_(std::move(options)) {}

Result<std::unique_ptr<platform::Registry>> UninstallMarker::OpenRegistry() const {
  return platform::Registry::Open(root_, platform::Hive::kLocalMachine);
}

int UninstallMarker::ChooseKeySet(platform::Registry& hklm) const {
  // No stored accounts (or no readable names): key set 0.
  Result<std::vector<std::string>> names = hklm.ValueNames(kAccountDataKey);
  return names.ok() ? ChooseKeySetForVersion(*names, kKeySetVersion) : 0;
}

int UninstallMarker::CheckEntry() {
  if (!settings_.Validate().ok()) return kResultCipherFailed;
  Result<std::unique_ptr<platform::Registry>> hklm = OpenRegistry();
  if (!hklm.ok()) return kResultNoMarker;
  const int key_set = ChooseKeySet(**hklm);
  CMyCAPI cipher(root_, options_.capi);
  if (cipher.SelectKeySet(key_set) != key_set) return kResultCipherFailed;

  Result<std::string> stored = (*hklm)->QueryBinary(kMarkerKey, kMarkerValue);
  if (!stored.ok() || stored->empty()) return kResultNoMarker;

  if (!cipher.DerivePassPhraseKey(settings_.pass_phrase)) return kResultCipherFailed;
  std::vector<uint8_t> text(stored->begin(), stored->end());
  std::size_t length = text.size();
  if (!cipher.Decrypt(text.data(), &length)) return kResultCipherFailed;
  if (length < kMarkerTextLength) return kResultNoMarker;
  const std::string_view head(reinterpret_cast<const char*>(text.data()), kMarkerTextLength);
  return platform::text::EqualsIgnoreCase(head, settings_.marker_text) ? kResultOk
                                                                       : kResultNoMarker;
}

int UninstallMarker::EnableUnInstall(bool enable) {
  if (enable) return WriteMarker();
  Result<std::unique_ptr<platform::Registry>> hklm = OpenRegistry();
  if (!hklm.ok()) return kResultRegistryFailed;
  return DeleteMarker(**hklm);
}

int UninstallMarker::WriteMarker() {
  if (!settings_.Validate().ok()) return kResultCipherFailed;
  Result<std::unique_ptr<platform::Registry>> hklm = OpenRegistry();
  if (!hklm.ok()) return kResultRegistryFailed;

  CMyCAPI cipher(root_, options_.capi);
  cipher.SelectKeySet(ChooseKeySet(**hklm));
  for (;;) {
    std::size_t length = kMarkerLength;
    if (cipher.DerivePassPhraseKey(settings_.pass_phrase) && cipher.Encrypt(nullptr, &length, 0) &&
        length != 0) {
      break;
    }
    if (cipher.key_set() >= kFrenchKeySet) return kResultCipherFailed;
    cipher.SelectKeySet(cipher.key_set() + 1);
  }

  int number = 0;
  if (options_.random) {
    number = options_.random() % 10000;
    if (number < 0) number += 10000;
  } else {
    std::random_device device;
    number = std::uniform_int_distribution<int>(0, 9999)(device);
  }
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%.4d", number);
  const std::string marker = settings_.marker_text + digits;

  std::vector<uint8_t> buffer(marker.begin(), marker.end());
  buffer.resize(kMarkerLength + 16);
  std::size_t length = marker.size();
  if (!cipher.Encrypt(buffer.data(), &length, buffer.size())) return kResultCipherFailed;

  if (!(*hklm)->CreateKey(kMarkerKey).ok()) return kResultRegistryFailed;
  const std::string_view value(reinterpret_cast<const char*>(buffer.data()), length);
  if (!(*hklm)->SetBinary(kMarkerKey, kMarkerValue, value).ok()) return kResultRegistryFailed;
  return kResultOk;
}

int UninstallMarker::DeleteMarker(platform::Registry& hklm) {
  Result<bool> parent = hklm.KeyExists(kMarkerParentKey);
  if (!parent.ok() || !*parent) return kResultRegistryFailed;
  return hklm.DeleteKey(kMarkerKey).ok() ? kResultOk : kResultRegistryFailed;
}

int UninstallMarker::UnInstall() {
  if (const int check = CheckEntry(); check != kResultOk) return check;
  Result<std::unique_ptr<platform::Registry>> hklm = OpenRegistry();
  if (!hklm.ok()) return kResultRegistryFailed;
  platform::Registry& reg = **hklm;

  Result<bool> server = reg.KeyExists(kServerRecordKey);
  if (server.ok() && *server) {
    // The server's record may be gone already; that is no failure.
    reg.DeleteValue(kServerRecordKey, kServerRecordValue);
  }
  Result<bool> accounts = reg.KeyExists(kAccountDataKey);
  if (!accounts.ok()) return kResultRegistryFailed;
  if (*accounts && !reg.DeleteKey(kAccountDataKey).ok()) return kResultRegistryFailed;
  return DeleteMarker(reg);
}

}  // namespace kex::scrubber
