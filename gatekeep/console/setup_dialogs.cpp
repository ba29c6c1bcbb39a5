/*
 * Models of the "Server Setup", failover entry and "Log Setup" dialogs: each Accept checks its
 * fields in a fixed order and returns the first failure with the control to focus, and the value
 * getters parse the text again, falling back to a default, so they are meaningful only after
 * Accept passed. ServerSetupDialog keeps its failover entries with the used ones first, and every
 * add, modify and delete keeps that order. LogSetupDialog holds its folder with a trailing '/' so
 * that chosen folders compare as text, and answers free space through a query that defaults to the
 * file system.
 */
#include "gatekeep/console/setup_dialogs.h"

#include <cstdio>
#include <tuple>

#include "gatekeep/console/dialog_fields.h"
#include "platform/text.h"

namespace kex::gatekeep::console {

namespace fs = std::filesystem;

std::string PortInUseText(const TextLookup& lookup, uint32_t port, const std::string& owner) {
  return Text(lookup, texts::kPortInUse, {std::to_string(port), owner});
}

// ---- FailoverEntryDialog ----

FailoverEntryDialog::FailoverEntryDialog(const FailoverEntry& entry, TextLookup lookup)
    : address(entry.address),
      port(std::to_string(entry.port)),
      authorized_id(entry.authorized_id),
      authorized_password(entry.authorized_password),
      lookup_(std::move(lookup)) {}

// Checks run in order: empty address, port range, empty ID, then the length of address, ID and
// password; an empty password is accepted.
DialogCheck FailoverEntryDialog::Accept() {
  if (address.empty()) return DialogCheck::Fail(Text(lookup_, texts::kEmptyIp), MessageIcon::kExclamation, kAddress);
  if (!ParseNumberField(port, 1, 65535)) {
    return DialogCheck::Fail(RangeText(lookup_, 1, 65535), MessageIcon::kExclamation, kPort);
  }
  if (authorized_id.empty()) return DialogCheck::Fail(Text(lookup_, texts::kIdEmpty), MessageIcon::kExclamation, kId);
  const std::tuple<const std::string*, std::size_t, int> limits[] = {
      {&address, kMaxFailoverAddressLength, kAddress},
      {&authorized_id, 32, kId},
      {&authorized_password, 32, kPassword}};
  for (const auto& [field, limit, control] : limits) {
    if (auto message = TooLong(*field, limit)) return DialogCheck::Fail(*message, MessageIcon::kExclamation, control);
  }
  return DialogCheck::Ok();
}

FailoverEntry FailoverEntryDialog::entry() const {
  FailoverEntry e;
  e.address = address;
  // The kDefaultPort fallback is reached only when Accept was skipped or failed.
  e.port = static_cast<int32_t>(ParseNumberField(port, 1, 65535).value_or(kDefaultPort));
  e.authorized_id = authorized_id;
  e.authorized_password = authorized_password;
  return e;
}

// ---- ServerSetupDialog ----

ServerSetupDialog::ServerSetupDialog(const ServerSettings& settings, const FailoverEntries& failover_list,
                                     bool running, uint32_t running_port, PortProbe probe, TextLookup lookup)
    : port(std::to_string(settings.bind_port)),
      auto_startup(settings.auto_startup),
      show_notify(settings.show_notify),
      authorized_id(settings.protect.authorized_id),
      authorized_password(settings.protect.authorized_password),
      secure_mode(settings.protect.secure_mode),
      ip_white_list(settings.protect.ip_white_list),
      dos_check(settings.protect.dos_check),
      failover(settings.protect.failover),
      white_list({}, lookup),
      running_(running),
      running_port_(running_port),
      probe_(std::move(probe)),
      lookup_(std::move(lookup)) {
  // Used entries first, in their order.
  std::size_t n = 0;
  for (const FailoverEntry& e : failover_list) {
    // Compacts the list: for example {unused, A, B} becomes {A, B, unused}, keeping the order of
    // the used entries.
    if (e.used()) failover_entries[n++] = e;
  }
}

DialogCheck ServerSetupDialog::Accept() {
  const std::optional<uint32_t> value = ParseNumberField(port, 1, 65535);
  if (!value) return DialogCheck::Fail(RangeText(lookup_, 1, 65535), MessageIcon::kExclamation, kPort);
  // The port the server listens on is held by the server itself.
  if (probe_ && !(running_ && *value == running_port_)) {
    const PortUse use = probe_(static_cast<uint16_t>(*value));
    if (use.in_use) {
      return DialogCheck::Fail(PortInUseText(lookup_, *value, use.owner), MessageIcon::kExclamation, kPort);
    }
  }
  if (authorized_id.empty()) {
    return DialogCheck::Fail(Text(lookup_, texts::kIdEmpty), MessageIcon::kExclamation, kAuthorizedId);
  }
  for (const std::string* field : {&authorized_id, &authorized_password}) {
    if (auto message = TooLong(*field, kMaxSecretLength)) {
      // A password that is too long also focuses the kAuthorizedId control, the dialog having no
      // control id of its own for the password.
      return DialogCheck::Fail(*message, MessageIcon::kExclamation, kAuthorizedId);
    }
  }
  return DialogCheck::Ok();
}

// Only these six fields are replaced; every other field of `base` passes through unchanged.
ProtectedSettings ServerSetupDialog::ProtectedFrom(ProtectedSettings base) const {
  base.authorized_id = authorized_id;
  base.authorized_password = authorized_password;
  base.secure_mode = secure_mode;
  base.ip_white_list = ip_white_list;
  base.dos_check = dos_check;
  base.failover = failover;
  return base;
}

uint32_t ServerSetupDialog::port_value() const { return ParseNumberField(port, 1, 65535).value_or(kDefaultPort); }

// Checks in order: port range (exclamation), no mapping function, the mapping's own error; on
// success the message is still returned, with ok set, naming the mapped port, e.g. "8000".
DialogCheck ServerSetupDialog::MapRouterPort() const {
  const std::optional<uint32_t> value = ParseNumberField(port, 1, 65535);
  if (!value) return DialogCheck::Fail(RangeText(lookup_, 1, 65535), MessageIcon::kExclamation, kPort);
  if (!map_router) return DialogCheck::Fail(Text(lookup_, texts::kRouterMissing), MessageIcon::kInformation, kPort);
  const Status st = map_router(*value);
  if (!st.ok()) return DialogCheck::Fail(st.message(), MessageIcon::kInformation, kPort);
  return DialogCheck{true, ConsoleMessage{FillText(Text(lookup_, texts::kRouterMapped), {std::to_string(*value)}),
                                          MessageIcon::kInformation, false},
                     kPort};
}

std::vector<std::vector<std::string>> ServerSetupDialog::FailoverRows() const {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < failover_entries.size(); ++i) {
    const FailoverEntry& e = failover_entries[i];
    if (!e.used()) continue;
    char number[16];
    // Numbers come from the count of rows so far, so unused slots leave no gap; "%2d" pads to two
    // characters, giving " 1".
    std::snprintf(number, sizeof number, "%2d", static_cast<int>(rows.size() + 1));
    rows.push_back({number, e.address, std::to_string(e.port), e.authorized_id,
                    std::string(e.authorized_password.size(), '*')});
  }
  return rows;
}

bool ServerSetupDialog::CanAddFailover() const {
  for (const FailoverEntry& e : failover_entries) {
    if (!e.used()) return true;
  }
  return false;
}

// An unused entry is refused; with used entries first, the first unused slot is right after the
// last used one.
bool ServerSetupDialog::AddFailover(const FailoverEntry& entry) {
  if (!entry.used()) return false;
  for (FailoverEntry& e : failover_entries) {
    if (!e.used()) {
      e = entry;
      return true;
    }
  }
  return false;
}

bool ServerSetupDialog::ModifyFailover(std::size_t index, const FailoverEntry& entry) {
  // Only a used slot may be replaced, and only by a used entry, so the used-first order holds.
  if (index >= failover_entries.size() || !failover_entries[index].used() || !entry.used()) return false;
  failover_entries[index] = entry;
  return true;
}

bool ServerSetupDialog::DeleteFailover(std::size_t index) {
  if (index >= failover_entries.size() || !failover_entries[index].used()) return false;
  // Shifts later entries down one and clears the last slot, e.g. deleting index 0 of {A, B} gives
  // {B, unused}.
  for (std::size_t i = index; i + 1 < failover_entries.size(); ++i) failover_entries[i] = failover_entries[i + 1];
  failover_entries.back() = FailoverEntry{};
  return true;
}

// ---- LogSetupDialog ----

namespace {

// The folder as the setting holds it: ending with a separator.
fs::path WithSeparator(const fs::path& folder) {
  std::string s = folder.string();
  // Appends '/' unless present: "logs" becomes "logs/", and an empty folder becomes "/".
  if (s.empty() || s.back() != '/') s += '/';
  return fs::path(s);
}

Result<uint64_t> FileSystemFreeSpace(const fs::path& folder) {
  std::error_code ec;
  // Reports the space available to the process, which can be less than the free space; a failure
  // carries the error code of `ec`.
  const fs::space_info info = fs::space(folder, ec);
  if (ec) return Status::FromErrno("cannot read the free space of " + folder.string(), ec.value());
  return static_cast<uint64_t>(info.available);
}

std::string TwoDecimals(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

}  // namespace

LogSetupDialog::LogSetupDialog(const ServerSettings& settings, fs::path folder, bool service_running,
                               FreeSpaceQuery free_space, TextLookup lookup)
    : days(std::to_string(settings.log_keep_days & 0xFFFF)),
      keep_days(settings.log_keep_day_enable),
      recycle(settings.log_recycle),
      folder_(WithSeparator(folder)),
      service_running_(service_running),
      free_space_(free_space ? std::move(free_space) : FreeSpaceQuery(FileSystemFreeSpace)),
      lookup_(std::move(lookup)) {}

DialogCheck LogSetupDialog::Accept() {
  // The days are checked even while "Keep Days" is unchecked.
  if (!ParseNumberField(days, 1, 999)) {
    return DialogCheck::Fail(RangeText(lookup_, 1, 999), MessageIcon::kExclamation, kDays);
  }
  return DialogCheck::Ok();
}

// Falls back to 31 only when Accept was skipped or failed.
unsigned LogSetupDialog::days_value() const { return ParseNumberField(days, 1, 999).value_or(31); }

bool LogSetupDialog::ChooseFolder(const fs::path& chosen) {
  if (!browse_enabled() || chosen.empty()) return false;
  // The chosen folder is normalized before comparing and measuring, so "logs" equals a current
  // "logs/", and the limit counts the added separator.
  const fs::path next = WithSeparator(chosen);
  // Folder names on this system are case-sensitive: only the same text is
  // the same folder.
  if (next == folder_) return false;
  if (next.string().size() > kMaxLogPathLength) return false;
  folder_ = next;
  folder_changed_ = true;
  return true;
}

std::string LogSetupDialog::AvailableSpaceText() const {
  uint64_t bytes = 0;
  if (free_space_) {
    Result<uint64_t> answer = free_space_(folder_);
    if (answer.ok()) bytes = *answer;
  }
  // The comparison is strict: exactly 1073741824 bytes shows "1024.00" MB, 1.5 GiB shows "1.50"
  // GB, and a failed or missing query shows "0.00" MB.
  if (bytes > kGigabyte) {
    return Text(lookup_, texts::kSpaceGb, {TwoDecimals(static_cast<double>(bytes) / kGigabyte)});
  }
  return Text(lookup_, texts::kSpaceMb, {TwoDecimals(static_cast<double>(bytes) / kMegabyte)});
}

std::vector<std::string> LogSetupDialog::NoteTexts() const {
  // Order matches the three note icons: keep days, recycle, log space.
  return {Text(lookup_, texts::kNoteKeepDays), Text(lookup_, texts::kNoteRecycle), Text(lookup_, texts::kNoteLogSpace)};
}

}  // namespace kex::gatekeep::console
