/*
 * Holds the client dialog models. ClientInfoDialog is filled with default ports or from a stored
 * record, then checks its text fields on OK, and ApplyTo writes them back into the record.
 * MoveClientDialog lists the root followed by the areas sorted without regard to case, and maps
 * the chosen row to a target name. Failures return a message, an icon and the control to focus.
 */
#include "gatekeep/console/client_dialogs.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "gatekeep/console/dialog_fields.h"
#include "platform/text.h"

namespace kex::gatekeep::console {

namespace text = platform::text;

namespace {

// The characters a client name may not hold; HasInvalidNameChar finds any of them.
constexpr std::string_view kInvalidChars = "\\/:*?\"<>|";
// What follows the language table's text of the invalid-character message.
constexpr std::string_view kInvalidCharsShown = "\n\\ / : * ?  < > |";

// The field is accepted only as a number from 1 to 65535, so "0" or "70000" gives nullopt.
std::optional<uint32_t> ParsePort(std::string_view field) { return ParseNumberField(field, 1, 65535); }

// A stored port of 0 shows the default; for example, commandPort 0 shows "3388".
std::string PortText(uint32_t stored, int fallback) {
  return std::to_string(stored != 0 ? stored : static_cast<uint32_t>(fallback));
}

}  // namespace

bool HasInvalidNameChar(std::string_view name) { return name.find_first_of(kInvalidChars) != std::string_view::npos; }

// ---- ClientInfoDialog ----

ClientInfoDialog::ClientInfoDialog(int client_type, bool name_locked, std::string opened_name, NameTaken taken,
                                   TextLookup lookup)
    : client_type_(client_type),
      name_locked_(name_locked),
      opened_name_(std::move(opened_name)),
      taken_(std::move(taken)),
      lookup_(std::move(lookup)) {
  // Each port field starts at its default; ForRecord then replaces these with the record's ports.
  command_port = std::to_string(kDefaultCommandPort);
  data_port = std::to_string(kDefaultDataPort);
  log_port = std::to_string(kDefaultLogPort);
  mobile_port = std::to_string(kDefaultMobilePort);
}

ClientInfoDialog ClientInfoDialog::ForNew(int client_type, NameTaken taken, TextLookup lookup) {
  return ClientInfoDialog(client_type, false, std::string(), std::move(taken), std::move(lookup));
}

ClientInfoDialog ClientInfoDialog::ForRecord(const PASS_CLIENT_INFO& rec, NameTaken taken, TextLookup lookup) {
  // The name is locked while the record is online (online != 0).
  ClientInfoDialog d(rec.clientType, rec.online != 0, std::string(text::FieldView(rec.name)), std::move(taken),
                     std::move(lookup));
  d.name = d.opened_name_;
  d.tel = std::string(text::FieldView(rec.tel));
  d.fax = std::string(text::FieldView(rec.fax));
  d.address = std::string(text::FieldView(rec.address));
  d.manual = rec.manualSetting != 0;
  d.manual_ip = std::string(text::FieldView(rec.manualIP));
  d.command_port = PortText(rec.commandPort, kDefaultCommandPort);
  d.data_port = PortText(rec.dataPort, kDefaultDataPort);
  d.log_port = PortText(rec.logPort, kDefaultLogPort);
  d.mobile_port = PortText(rec.mobileStreamPort, kDefaultMobilePort);
  return d;
}

DialogCheck ClientInfoDialog::Accept() {
  const std::pair<const std::string*, int> ports[] = {
      {&command_port, kCommandPort}, {&data_port, kDataPort}, {&log_port, kLogPort}, {&mobile_port, kMobilePort}};
  for (const auto& [field, control] : ports) {
    // Ports are checked before the name, so a bad port is reported even when the name is also
    // wrong.
    if (!ParsePort(*field)) return DialogCheck::Fail(RangeText(lookup_, 1, 65535), MessageIcon::kExclamation, control);
  }
  // A locked name throws away any edit and goes back to the name the dialog was opened with.
  if (name_locked_) name = opened_name_;
  name = std::string(TrimSpaces(name));
  if (name.empty()) return DialogCheck::Fail(Text(lookup_, texts::kNameEmpty), MessageIcon::kExclamation, kName);
  if (HasInvalidNameChar(name)) {
    std::string message;
    // A translated text gets the list of characters appended; without a translation, the built-in
    // text is used alone.
    if (lookup_ && !lookup_(texts::kNameInvalidChar.key).empty()) {
      message = lookup_(texts::kNameInvalidChar.key) + std::string(kInvalidCharsShown);
    } else {
      message = std::string(texts::kNameInvalidChar.text);
    }
    return DialogCheck::Fail(std::move(message), MessageIcon::kStop, kName);
  }
  // The taken check is skipped when the name matches the opened one ignoring case, so renaming
  // "cam1" to "CAM1" passes.
  if (!text::EqualsIgnoreCase(name, opened_name_) && taken_ && taken_(name)) {
    return DialogCheck::Fail(Text(lookup_, texts::kNameExists, {name}), MessageIcon::kStop, kName);
  }
  // Each limit is one less than the record field's size, which leaves a byte for the terminating
  // NUL.
  const std::tuple<const std::string*, std::size_t, int> limits[] = {
      {&name, kMaxNameLength, kName},     {&tel, sizeof(PASS_CLIENT_INFO::tel) - 1, kTel},
      {&fax, sizeof(PASS_CLIENT_INFO::fax) - 1, kFax},
      {&address, sizeof(PASS_CLIENT_INFO::address) - 1, kAddress},
      {&manual_ip, sizeof(PASS_CLIENT_INFO::manualIP) - 1, kIp}};
  for (const auto& [field, limit, control] : limits) {
    if (auto message = TooLong(*field, limit)) {
      return DialogCheck::Fail(std::move(*message), MessageIcon::kExclamation, control);
    }
  }
  return DialogCheck::Ok();
}

void ClientInfoDialog::ApplyTo(PASS_CLIENT_INFO& rec) const {
  text::CopyToField(rec.name, name);
  text::CopyToField(rec.tel, tel);
  text::CopyToField(rec.fax, fax);
  text::CopyToField(rec.address, address);
  rec.manualSetting = manual ? 1 : 0;
  text::CopyToField(rec.manualIP, manual_ip);
  // After a successful Accept every port parses; 0 is stored only for a field that does not.
  rec.commandPort = ParsePort(command_port).value_or(0);
  rec.dataPort = ParsePort(data_port).value_or(0);
  rec.logPort = ParsePort(log_port).value_or(0);
  rec.mobileStreamPort = ParsePort(mobile_port).value_or(0);
}

// ---- MoveClientDialog ----

MoveClientDialog::MoveClientDialog(std::string client_name, std::string root_text, std::vector<std::string> areas,
                                   TextLookup lookup)
    : client_name_(std::move(client_name)), root_text_(std::move(root_text)), lookup_(std::move(lookup)) {
  // The sort ignores case, so "b" and "A" are listed as "A" then "b"; the root entry stays first
  // because it is added after sorting.
  std::sort(areas.begin(), areas.end(),
            [](const std::string& a, const std::string& b) { return text::CompareIgnoreCase(a, b) < 0; });
  entries_.reserve(areas.size() + 1);
  entries_.push_back(Text(lookup_, texts::kRootEntry));
  for (std::string& a : areas) entries_.push_back(std::move(a));
}

std::string MoveClientDialog::prompt() const { return Text(lookup_, texts::kMoveClient, {client_name_}); }

std::string MoveClientDialog::target() const {
  // Row 0 shows the root-entry text, but the target is the root's own label passed in as
  // root_text_.
  if (selected == 0) return root_text_;
  // A selection outside the entries gives an empty target, which Accept refuses.
  if (selected < 0 || static_cast<std::size_t>(selected) >= entries_.size()) return std::string();
  return entries_[static_cast<std::size_t>(selected)];
}

DialogCheck MoveClientDialog::Accept() {
  // Control 1055 is the one focused on failure.
  if (target().empty()) return DialogCheck::Fail(Text(lookup_, texts::kNameEmpty), MessageIcon::kExclamation, 1055);
  return DialogCheck::Ok();
}

}  // namespace kex::gatekeep::console
