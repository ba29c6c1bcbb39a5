#include "keyledger/dialogs/directory_settings_model.h"

#include <algorithm>
#include <utility>

#include "platform/text.h"

namespace kex::keyledger::dialogs {
namespace {

using directory::TlsMode;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

int DefaultPort(TlsMode mode) { return mode == TlsMode::kLdaps ? kDefaultLdapsPort : kDefaultLdapPort; }

bool IsLevelCode(int code) {
  return code == directory::kLevelCodeUser || code == directory::kLevelCodePowerUser ||
         code == directory::kLevelCodeSupervisor;
}

template <typename Rows>
auto FindGuid(Rows& rows, std::string_view guid) -> decltype(&rows.front()) {
  for (auto& r : rows) {
    if (platform::text::EqualsIgnoreCase(r.guid_text, guid)) return &r;
  }
  return nullptr;
}

}  // namespace

std::optional<int> ParseNumberIn(std::string_view text, int low, int high) {
  const std::string digits = Trim(text);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

DirectorySettingsModel::DirectorySettingsModel(DirectorySettingsSnapshot snapshot, TextLookup text)
    : text_(std::move(text)),
      opened_(std::move(snapshot.settings)),
      password_set_(snapshot.password_set),
      mode_in_force_(snapshot.mode_in_force) {
  opened_.server.password.clear();
  const directory::ServerSettings& s = opened_.server;
  form_.server = Clip(s.server, kDirectoryServerLimit);
  form_.port_text = std::to_string(s.port);
  form_.tls = opened_.general.tls;
  if (form_.tls != TlsMode::kLdaps && form_.tls != TlsMode::kPlain) form_.tls = TlsMode::kStartTls;
  form_.ca_file = Clip(opened_.general.ca_file, kCaFileLimit);
  form_.current_credentials = s.current_credentials;
  form_.user = Clip(s.user, kDirectoryUserLimit);
  form_.users_container = Clip(s.users_container, kUsersContainerLimit);
  form_.groups_container = Clip(s.groups_container, kGroupsContainerLimit);
  form_.automatic = s.automatic;
  // Only the low byte of the stored interval counts; none shows the default.
  const int interval = s.interval_minutes & 0xFF;
  form_.interval_text = std::to_string(interval == 0 ? kDefaultIntervalMinutes : interval);
  form_.directory_mode = s.directory_mode;
  for (const directory::GroupMapEntry& e : opened_.group_map) {
    if (!IsLevelCode(e.level_code) || e.guid_text.empty() || FindGuid(rows_, e.guid_text) != nullptr) continue;
    rows_.push_back({e.guid_text, "", "", e.level_code, GroupMapRow::State::kNotListedYet});
  }
  saved_form_ = form_;
  saved_map_ = GroupMap();
}

void DirectorySettingsModel::set_tls(TlsMode mode) {
  const std::optional<int> port = ParseNumberIn(form_.port_text, 1, 65535);
  if (Trim(form_.port_text).empty() || port == DefaultPort(form_.tls)) form_.port_text = std::to_string(DefaultPort(mode));
  form_.tls = mode;
}

std::string DirectorySettingsModel::PasswordPlaceholder() const {
  return password_set_ ? Text(DirectoryText::kPasswordKept) : std::string();
}

// ---- the group map ---------------------------------------------------------

std::string DirectorySettingsModel::RowName(std::size_t row) const {
  if (row >= rows_.size()) return {};
  return rows_[row].name.empty() ? rows_[row].guid_text : rows_[row].name;
}

std::string DirectorySettingsModel::RowDn(std::size_t row) const {
  if (row >= rows_.size()) return {};
  const GroupMapRow& r = rows_[row];
  switch (r.state) {
    case GroupMapRow::State::kListed:
      return r.dn;
    case GroupMapRow::State::kNotListedYet:
      return Text(DirectoryText::kNotListedYet);
    case GroupMapRow::State::kNotFound:
      break;
  }
  const std::string note = Text(DirectoryText::kNotFoundOnServer);
  return r.dn.empty() ? note : r.dn + " " + note;
}

std::vector<std::string> DirectorySettingsModel::LevelChoices() const {
  return {Text(DirectoryText::kLevelNone), Text(DirectoryText::kLevelUser), Text(DirectoryText::kLevelPowerUser),
          Text(DirectoryText::kLevelSupervisor)};
}

bool DirectorySettingsModel::SetLevel(std::size_t row, int code) {
  if (row >= rows_.size() || (code != 0 && !IsLevelCode(code))) return false;
  rows_[row].level_code = static_cast<uint8_t>(code);
  return true;
}

void DirectorySettingsModel::Merge(std::vector<DirectoryGroupRow> listed) {
  std::vector<GroupMapRow> next;
  next.reserve(listed.size());
  for (DirectoryGroupRow& g : listed) {
    if (g.guid_text.empty() || FindGuid(next, g.guid_text) != nullptr) continue;
    const GroupMapRow* known = FindGuid(rows_, g.guid_text);
    next.push_back({std::move(g.guid_text), std::move(g.name), std::move(g.dn),
                    known != nullptr ? known->level_code : uint8_t{0}, GroupMapRow::State::kListed});
  }
  std::stable_sort(next.begin(), next.end(), [](const GroupMapRow& a, const GroupMapRow& b) {
    const int by_name = platform::text::CompareIgnoreCase(a.name, b.name);
    return by_name != 0 ? by_name < 0 : platform::text::CompareIgnoreCase(a.dn, b.dn) < 0;
  });
  const std::size_t listed_count = next.size();
  for (const GroupMapRow& r : rows_) {
    if (r.level_code == 0) continue;
    if (std::any_of(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(listed_count),
                    [&](const GroupMapRow& l) { return platform::text::EqualsIgnoreCase(l.guid_text, r.guid_text); })) {
      continue;
    }
    GroupMapRow kept = r;
    kept.state = GroupMapRow::State::kNotFound;
    next.push_back(std::move(kept));
  }
  rows_ = std::move(next);
}

std::vector<directory::GroupMapEntry> DirectorySettingsModel::GroupMap() const {
  std::vector<directory::GroupMapEntry> map;
  for (const GroupMapRow& r : rows_) {
    if (IsLevelCode(r.level_code)) map.push_back({r.guid_text, r.level_code});
  }
  return map;
}

// ---- what goes to the library ----------------------------------------------

directory::DirectorySettings DirectorySettingsModel::Settings() const {
  directory::DirectorySettings s = opened_;
  s.general.tls = form_.tls;
  s.general.ca_file = Trim(form_.ca_file);
  directory::ServerSettings& server = s.server;
  server.directory_mode = form_.directory_mode;
  server.server = Trim(form_.server);
  server.port = ParseNumberIn(form_.port_text, 1, 65535).value_or(opened_.server.port);
  server.current_credentials = form_.current_credentials;
  server.user = Trim(form_.user);
  server.password.clear();
  server.automatic = form_.automatic;
  server.interval_minutes = ParseNumberIn(form_.interval_text, 1, 255).value_or(opened_.server.interval_minutes);
  server.users_container = Trim(form_.users_container);
  server.groups_container = Trim(form_.groups_container);
  s.group_map = GroupMap();
  return s;
}

std::optional<std::string> DirectorySettingsModel::new_password() const {
  if (form_.password.empty()) return std::nullopt;
  return form_.password;
}

bool DirectorySettingsModel::changed() const { return form_ != saved_form_ || GroupMap() != saved_map_; }

DialogMessage DirectorySettingsModel::Message(std::string text, MessageKind kind) const {
  DialogMessage m;
  m.text = std::move(text);
  m.title = Text(DirectoryText::kTitle);
  m.kind = kind;
  return m;
}

FormRefusal DirectorySettingsModel::Refusal(DirectoryField field, DirectoryText id) const {
  return {field, Message(Text(id), MessageKind::kWarning)};
}

std::optional<FormRefusal> DirectorySettingsModel::CheckForConnection() const {
  if (Trim(form_.server).empty()) return Refusal(DirectoryField::kServer, DirectoryText::kNoServer);
  if (!ParseNumberIn(form_.port_text, 1, 65535)) return Refusal(DirectoryField::kPort, DirectoryText::kBadPort);
  if (!form_.current_credentials) {
    if (Trim(form_.user).empty()) return Refusal(DirectoryField::kUser, DirectoryText::kNoUser);
    if (form_.password.empty() && !password_set_) {
      return Refusal(DirectoryField::kPassword, DirectoryText::kNoPassword);
    }
  }
  return std::nullopt;
}

std::optional<FormRefusal> DirectorySettingsModel::CheckForSave() const {
  const bool no_directory = Trim(form_.server).empty() && !form_.directory_mode && !form_.automatic;
  if (no_directory) {
    if (!ParseNumberIn(form_.port_text, 1, 65535)) return Refusal(DirectoryField::kPort, DirectoryText::kBadPort);
    return std::nullopt;
  }
  if (std::optional<FormRefusal> refusal = CheckForConnection()) return refusal;
  if (form_.automatic && !ParseNumberIn(form_.interval_text, 1, 255)) {
    return Refusal(DirectoryField::kInterval, DirectoryText::kBadInterval);
  }
  return std::nullopt;
}

SaveStep DirectorySettingsModel::Save(DirectoryBackend& backend) {
  if (std::optional<FormRefusal> refusal = CheckForSave()) return {false, std::move(refusal->message), refusal->field};
  const std::optional<std::string> password = new_password();
  const Status status = backend.Save(Settings(), password);
  if (!status.ok()) {
    const std::string text = status.message().empty() ? Text(DirectoryText::kSaveFailed) : status.message();
    return {false, Message(text, MessageKind::kError), std::nullopt};
  }
  if (password) password_set_ = true;
  form_.password.clear();  // stored: the box shows "(unchanged)" from now on
  saved_form_ = form_;
  saved_map_ = GroupMap();
  SaveStep step;
  step.saved = true;
  if (form_.directory_mode != mode_in_force_) {
    step.message = Message(Text(DirectoryText::kModeAtRestart), MessageKind::kInformation);
  }
  return step;
}

SyncPlan DirectorySettingsModel::PlanSync() const {
  auto refused = [](FormRefusal r) { return SyncPlan{SyncPlan::Kind::kRefused, std::move(r.message), r.field}; };
  if (changed()) {
    if (std::optional<FormRefusal> r = CheckForSave()) return refused(std::move(*r));
    if (std::optional<FormRefusal> r = CheckForConnection()) return refused(std::move(*r));
    DialogMessage question = Message(Text(DirectoryText::kSaveAndSync), MessageKind::kQuestion);
    question.buttons = MessageButtons::kYesNo;
    return {SyncPlan::Kind::kAsk, std::move(question), std::nullopt};
  }
  if (std::optional<FormRefusal> r = CheckForConnection()) return refused(std::move(*r));
  return {};
}

std::string DirectorySettingsModel::Report(const DirectoryPassReport& report) const {
  if (!report.ok) {
    if (report.message.empty()) return Text(DirectoryText::kSyncFailedNoReason);
    return platform::text::SubstituteArgs(Text(DirectoryText::kSyncFailed), {report.message});
  }
  const std::string added = std::to_string(report.added);
  const std::string updated = std::to_string(report.updated);
  const std::string removed = std::to_string(report.removed);
  const std::string skipped = std::to_string(report.skipped);
  return platform::text::SubstituteArgs(Text(DirectoryText::kSynchronised), {added, updated, removed, skipped});
}

DialogMessage DirectorySettingsModel::ListFailed(const Status& status) const {
  const std::string reason = status.message().empty() ? status.ToString() : status.message();
  return Message(platform::text::SubstituteArgs(Text(DirectoryText::kListFailed), {reason}), MessageKind::kError);
}

}  // namespace kex::keyledger::dialogs
