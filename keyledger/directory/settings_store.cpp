/*
 * Reads and writes the directory settings as split registry values under the settings key. These
 * are a general block, a server block sized by the general block's layout, and an optional group
 * map sized by its entry count. Loading flags a missing map or an unreadable password instead of
 * failing. Saving seals, encodes and writes everything in one transaction, and it drops the pass
 * time when the change calls for a full pass.
 */
#include "keyledger/directory/settings_store.h"

#include <chrono>
#include <map>
#include <set>

#include "keyledger/directory/byte_fields.h"
#include "keyledger/directory/guid_text.h"
#include "keyledger/directory/settings_secret.h"
#include "keyledger/directory/split_values.h"

namespace kex::keyledger::directory {
namespace {

// The values as stored, without opening the password.
struct StoredValues {
  GeneralBlock general;
  StoredServer server;
  std::vector<GroupMapEntry> group_map;
  // Set when the general block announces a map but the map value is not found.
  bool group_map_unreadable = false;
};

Result<GeneralBlock> ReadGeneral(platform::Registry& registry) {
  Result<std::string> gi = ReadSplitValue(registry, kSettingsKey, kGeneralValue, kGeneralSize);
  if (!gi.ok()) return gi.status();
  return DecodeGeneral(*gi);
}

Result<StoredServer> ReadServer(platform::Registry& registry, const GeneralBlock& general) {
  Result<std::string> dbs =
      ReadSplitValue(registry, kSettingsKey, kServerValue, ServerSizeOfLayout(general.layout));
  if (!dbs.ok()) return dbs.status();
  return DecodeServer(*dbs);
}

Result<StoredValues> ReadStored(platform::Registry& registry) {
  StoredValues stored;
  Result<GeneralBlock> general = ReadGeneral(registry);
  if (!general.ok()) return general.status();
  stored.general = std::move(general).value();
  Result<StoredServer> server = ReadServer(registry, stored.general);
  if (!server.ok()) return server.status();
  stored.server = std::move(server).value();
  // The map is read only when the general block marks it present with a positive count. For
  // example, a count of 3 reads 3 * kGroupMapEntrySize bytes.
  if (stored.general.map_present != 0 && stored.general.map_count > 0) {
    const std::size_t size = static_cast<std::size_t>(stored.general.map_count) * kGroupMapEntrySize;
    Result<std::string> gm = ReadSplitValue(registry, kSettingsKey, kGroupMapValue, size);
    if (!gm.ok()) {
      // A missing map value is tolerated and flagged. Any other read error, or a map that does not
      // decode, fails the whole read.
      if (!gm.status().IsNotFound()) return gm.status();
      stored.group_map_unreadable = true;
    } else {
      Result<std::vector<GroupMapEntry>> entries = DecodeGroupMap(*gm);
      if (!entries.ok()) return entries.status();
      stored.group_map = std::move(entries).value();
    }
  }
  return stored;
}

// The group map as a set: upper-case GUID text -> code, mapped entries only.
std::map<std::string, uint8_t> MappedGroups(const std::vector<GroupMapEntry>& map) {
  std::map<std::string, uint8_t> mapped;
  for (const GroupMapEntry& e : map) {
    // Codes outside 1 to 3 are dropped, so an entry with code 0 compares the same as no entry.
    if (e.level_code < kLevelCodeUser || e.level_code > kLevelCodeSupervisor) continue;
    const std::optional<Guid> guid = ParseGuidText(e.guid_text);
    // Parsing and reformatting the GUID lets two spellings of one GUID compare equal; text that
    // does not parse is kept as written.
    mapped[guid ? GuidText(*guid) : e.guid_text] = e.level_code;
  }
  return mapped;
}

bool ValidSystemTime(const platform::SystemTime& t) {
  using namespace std::chrono;
  // year_month_day::ok rejects impossible dates such as 30 February, and the years allowed run
  // from 1601 to 9999.
  const year_month_day date{year{t.year}, month{t.month}, day{t.day}};
  return t.year >= 1601 && t.year <= 9999 && date.ok() && t.hour < 24 && t.minute < 60 && t.second < 60 &&
         t.milliseconds < 1000;
}

bool Fits(const std::string& text, std::size_t field_size) {
  // A text fits only if it leaves room for a terminating NUL and holds none itself, so a field of
  // N bytes takes at most N-1 characters.
  return text.size() < field_size && text.find('\0') == std::string::npos;
}

}  // namespace

Result<DirectorySettings> LoadDirectorySettings(platform::Registry& registry, KeySetCipher& cipher) {
  Result<StoredValues> stored = ReadStored(registry);
  if (!stored.ok()) return stored.status();
  DirectorySettings settings;
  settings.general = stored->general;
  settings.server = stored->server.settings;
  settings.group_map = std::move(stored->group_map);
  settings.group_map_unreadable = stored->group_map_unreadable;
  // A password that cannot be opened does not fail the load; the settings come back with
  // password_unreadable set.
  Result<std::string> password = OpenServicePassword(cipher, stored->server.password_field);
  if (password.ok()) {
    settings.server.password = std::move(password).value();
  } else {
    settings.password_unreadable = true;
  }
  return settings;
}

bool ChangeForcesFullPass(const DirectorySettings& before, const DirectorySettings& after) {
  const ServerSettings& a = before.server;
  const ServerSettings& b = after.server;
  // Only the server, port, containers, bind identity and mapped groups count here. The password
  // and every other field leave the pass incremental.
  return a.server != b.server || a.port != b.port || a.users_container != b.users_container ||
         a.groups_container != b.groups_container || a.current_credentials != b.current_credentials ||
         a.user != b.user || MappedGroups(before.group_map) != MappedGroups(after.group_map);
}

Status SaveDirectorySettings(platform::Registry& registry, KeySetCipher& cipher, const DirectorySettings& settings) {
  // Sealing and encoding happen before the transaction begins, so a refused password or an
  // encoding error writes nothing.
  Result<PasswordField> sealed = SealServicePassword(cipher, settings.server.password);
  if (!sealed.ok()) return sealed.status();
  constexpr int32_t kLayout = 2;
  Result<std::string> dbs = EncodeServer(settings.server, kLayout, *sealed);
  if (!dbs.ok()) return dbs.status();
  Result<std::string> gm = EncodeGroupMap(settings.group_map);
  if (!gm.ok()) return gm.status();

  Result<platform::Registry::Transaction> txn = registry.Begin();
  if (!txn.ok()) return txn.status();
  Result<bool> created = registry.CreateKey(kSettingsKey);
  if (!created.ok()) return created.status();

  Result<StoredValues> before = ReadStored(registry);
  // Stored values that are missing or corrupt do not stop a save. They only force a full pass and
  // reset the last-pass record.
  if (!before.ok() && !before.status().IsNotFound() && before.status().code() != Status::Code::kCorruption) {
    return before.status();
  }
  GeneralBlock general = settings.general;
  // The layout written is the one the server block was just encoded in, so the next read sizes
  // that block to match.
  general.layout = kLayout;
  general.map_present = settings.group_map.empty() ? 0 : 1;
  general.map_count = static_cast<int32_t>(settings.group_map.size());
  // The last-pass results are carried over from the stored block; a save of the settings does not
  // reset them.
  general.last = before.ok() ? before->general.last : LastPass{};
  Result<std::string> gi = EncodeGeneral(general);
  if (!gi.ok()) return gi.status();

  KEX_RETURN_IF_ERROR(WriteSplitValue(registry, *txn, kSettingsKey, kGeneralValue, *gi));
  KEX_RETURN_IF_ERROR(WriteSplitValue(registry, *txn, kSettingsKey, kServerValue, *dbs));
  // An empty map deletes the value, which matches map_present 0, so a later read does not look for
  // it.
  if (settings.group_map.empty()) {
    KEX_RETURN_IF_ERROR(DeleteSplitValue(registry, *txn, kSettingsKey, kGroupMapValue));
  } else {
    KEX_RETURN_IF_ERROR(WriteSplitValue(registry, *txn, kSettingsKey, kGroupMapValue, *gm));
  }

  bool full = !before.ok() || before->group_map_unreadable;
  if (!full) {
    DirectorySettings previous;
    previous.server = before->server.settings;
    previous.group_map = before->group_map;
    full = ChangeForcesFullPass(previous, settings);
  }
  // The pass time is deleted in the same transaction, so it goes only if the new settings are
  // committed.
  if (full) KEX_RETURN_IF_ERROR(DeleteSplitValue(registry, *txn, kSettingsKey, kPassTimeValue));
  return txn->Commit();
}

std::optional<platform::SystemTime> ReadPassTime(platform::Registry& registry) {
  Result<std::string> pi = ReadSplitValue(registry, kSettingsKey, kPassTimeValue, kPassTimeSize);
  // A missing or unreadable value, or one that is not a valid time, reads as no pass time rather
  // than as an error.
  if (!pi.ok()) return std::nullopt;
  const platform::SystemTime when = bytes::GetSystemTime(*pi, 0);
  if (!ValidSystemTime(when)) return std::nullopt;
  return when;
}

Status WritePassTime(platform::Registry& registry, const platform::SystemTime& when) {
  if (!ValidSystemTime(when)) return Status::InvalidArgument("not a valid date and time for the pass time");
  std::string pi(kPassTimeSize, '\0');
  bytes::PutSystemTime(pi, 0, when);
  // Unlike a settings save, this writes directly without a transaction, creating the key first if
  // needed.
  Result<bool> created = registry.CreateKey(kSettingsKey);
  if (!created.ok()) return created.status();
  return registry.SetBinary(kSettingsKey, kPassTimeValue, pi);
}

Status WriteLastPass(platform::Registry& registry, const LastPass& last) {
  Result<platform::Registry::Transaction> txn = registry.Begin();
  if (!txn.ok()) return txn.status();
  // The general block is decoded only to check it. PutLastPass then patches the raw bytes, so
  // every other field is written back exactly as read.
  Result<std::string> gi = ReadSplitValue(registry, kSettingsKey, kGeneralValue, kGeneralSize);
  if (!gi.ok()) return gi.status();
  Result<GeneralBlock> checked = DecodeGeneral(*gi);
  if (!checked.ok()) return checked.status();
  PutLastPass(*gi, last);
  KEX_RETURN_IF_ERROR(registry.SetBinary(kSettingsKey, kGeneralValue, *gi));
  return txn->Commit();
}

bool DirectoryModeConfigured(platform::Registry& registry) {
  Result<GeneralBlock> general = ReadGeneral(registry);
  if (!general.ok()) return false;
  Result<StoredServer> server = ReadServer(registry, *general);
  return server.ok() && server->settings.directory_mode;
}

std::optional<std::string> ValidateSettings(const DirectorySettings& settings) {
  const ServerSettings& s = settings.server;
  // Checks run in a fixed order and the first problem found is returned, worded for the user.
  if (s.server.empty()) return "Enter the name or address of the directory server.";
  if (!Fits(s.server, kServerNameFieldSize)) {
    return "The server name may have at most " + std::to_string(kServerNameFieldSize - 1) + " characters.";
  }
  if (s.port < 1 || s.port > 65535) return "The port must be a number from 1 to 65535.";
  // With the current credentials neither a user nor a password is required, but the size limits
  // below still apply.
  if (!s.current_credentials) {
    if (s.user.empty()) return "Enter the user name of the service account.";
    if (s.password.empty()) return "Enter the password of the service account.";
  }
  if (s.password.size() > kMaxServicePasswordSize) {
    return "The password may have at most " + std::to_string(kMaxServicePasswordSize) + " bytes.";
  }
  if (!Fits(s.user, kUserFieldSize)) {
    return "The user name may have at most " + std::to_string(kUserFieldSize - 1) + " characters.";
  }
  if (s.automatic && (s.interval_minutes < 1 || s.interval_minutes > 255)) {
    return "The synchronisation interval must be from 1 to 255 minutes.";
  }
  if (!Fits(s.users_container, kUsersContainerFieldSize)) {
    return "The users container path may have at most " + std::to_string(kUsersContainerFieldSize - 1) +
           " characters.";
  }
  if (!Fits(s.groups_container, kGroupsContainerFieldSize)) {
    return "The groups container path may have at most " + std::to_string(kGroupsContainerFieldSize - 1) +
           " characters.";
  }
  const TlsMode tls = settings.general.tls;
  if (tls != TlsMode::kStartTls && tls != TlsMode::kLdaps && tls != TlsMode::kPlain) {
    return "Choose how the connection to the server is protected.";
  }
  if (!Fits(settings.general.ca_file, kCaFileFieldSize)) {
    return "The CA file path may have at most " + std::to_string(kCaFileFieldSize - 1) + " characters.";
  }
  std::set<Guid> seen;
  for (std::size_t i = 0; i < settings.group_map.size(); ++i) {
    const GroupMapEntry& e = settings.group_map[i];
    const std::string which = "Group map entry " + std::to_string(i + 1);
    const std::optional<Guid> guid = ParseGuidText(e.guid_text);
    // Duplicates are found by parsed GUID, so two spellings of one GUID are caught. Entries in the
    // messages are numbered from 1.
    if (!guid) return which + " is not a group GUID such as {01234567-89AB-CDEF-0123-456789ABCDEF}.";
    if (!seen.insert(*guid).second) return which + " names a group that is listed before.";
    // Code 0 is accepted and leaves the group unmapped; only codes above 3 are refused.
    if (e.level_code > kLevelCodeSupervisor) {
      return which + " has level code " + std::to_string(e.level_code) + "; codes are 0 to 3.";
    }
  }
  return std::nullopt;
}

}  // namespace kex::keyledger::directory
