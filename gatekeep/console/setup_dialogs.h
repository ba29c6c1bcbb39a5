// The setup dialogs as models: "Server Setup" with its failover list and
// entry dialogs, and "Log Setup". Each carries the fields the view shows and
// the checks of its OK button; the console stores and applies the result.
//
// Thread-safety: thread-compatible; used on the console thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gatekeep/console/console_texts.h"
#include "gatekeep/console/console_ui.h"
#include "gatekeep/console/white_list_edit.h"
#include "gatekeep/eventlog/event_log.h"
#include "gatekeep/settings/failover.h"
#include "gatekeep/settings/server_settings.h"

namespace kex::gatekeep::console {

// Whether a TCP port is taken, and by which program ("" when unknown).
struct PortUse {
  bool in_use = false;
  std::string owner;
};
using PortProbe = std::function<PortUse(uint16_t port)>;

// The text of a port in use: "The port (%d) has already been used by (%s)!".
std::string PortInUseText(const TextLookup& lookup, uint32_t port, const std::string& owner);

// "Automatic Failover Setup": one failover entry.
class FailoverEntryDialog : public ConsoleDialog {
 public:
  enum Control : int { kAddress = 1062, kPort = 1063, kId = 1064, kPassword = 1065 };

  FailoverEntryDialog(const FailoverEntry& entry, TextLookup lookup);

  DialogKind kind() const override { return DialogKind::kFailoverEntry; }
  // The address is not empty, the port a whole number from 1 to 65535, the ID
  // not empty; every text fits its field.
  DialogCheck Accept() override;
  // The "Default" button.
  void UseDefaultPort() { port = std::to_string(kDefaultPort); }
  // The entry as typed. REQUIRES: Accept() succeeded.
  FailoverEntry entry() const;

  std::string address;
  std::string port;
  std::string authorized_id;
  std::string authorized_password;

 private:
  TextLookup lookup_;
};

// "Server Setup", including the list of failover servers it edits.
class ServerSetupDialog : public ConsoleDialog {
 public:
  enum Control : int { kPort = 1001, kAuthorizedId = 1002, kFailoverBox = 1056 };

  // Filled from the settings in force. `running` and `running_port` tell
  // whether the server listens, and on which port (that port is ours, not
  // taken). `probe` answers the port question.
  ServerSetupDialog(const ServerSettings& settings, const FailoverEntries& failover, bool running,
                    uint32_t running_port, PortProbe probe, TextLookup lookup);

  DialogKind kind() const override { return DialogKind::kServerSetup; }
  // The port is a whole number from 1 to 65535 and free; the Authorized ID is
  // not empty; ID and password hold at most 32 characters.
  DialogCheck Accept() override;
  // REQUIRES: Accept() succeeded.
  uint32_t port_value() const;
  // `base` with the dialog's Authorized ID and password and its four
  // switches (the administrator password stays). REQUIRES: Accept() succeeded.
  ProtectedSettings ProtectedFrom(ProtectedSettings base) const;

  // The port, the Authorized ID and password and the four switches take
  // effect only while the server is stopped (the console keeps the ones in
  // force while it runs), so the view disables them while it runs.
  bool stopped_settings_enabled() const { return !running_; }
  // The note next to "Enhance network security".
  std::string secure_note() const { return Text(lookup_, texts::kNoteSecure); }
  // "Setting..." is enabled only while "Automatic Failover Support" is checked.
  bool failover_list_enabled() const { return failover; }
  // The router button next to the port: enabled once `router_probe` (safe
  // from any thread; it may take the gateway search's time, so views call it
  // off their thread) says a UPnP gateway answers. Pressed, it asks
  // `map_router` to map the port typed; the answer is the message to show
  // (the refusal of a port that is not 1-65535, the router's error, or that
  // the port now leads here). Empty functions: no router use.
  std::function<bool()> router_probe;
  std::function<Status(uint32_t port)> map_router;
  DialogCheck MapRouterPort() const;

  // "IP List..." (the IP White List dialog) is enabled only while "Enable IP
  // White List" is checked; its entries can change while the server runs.
  bool white_list_enabled() const { return ip_white_list; }

  // The failover list dialog: rows of (number "%2d", address, port, ID, one
  // "*" per password character), "Add" disabled at two entries.
  std::vector<std::vector<std::string>> FailoverRows() const;
  bool CanAddFailover() const;
  // The entry dialogs' results. False when the list is full or `index` is out
  // of range.
  bool AddFailover(const FailoverEntry& entry);
  bool ModifyFailover(std::size_t index, const FailoverEntry& entry);
  bool DeleteFailover(std::size_t index);

  std::string port;
  bool auto_startup = false;
  bool show_notify = false;
  std::string authorized_id;
  std::string authorized_password;
  bool secure_mode = false;
  bool ip_white_list = false;
  bool dos_check = false;
  bool failover = false;
  FailoverEntries failover_entries;  // used entries first
  WhiteListEdit white_list;          // the entries of "ASIPList.dat"; the console fills them

 private:
  bool running_;
  uint32_t running_port_;
  PortProbe probe_;
  TextLookup lookup_;
};

// "Log Setup".
class LogSetupDialog : public ConsoleDialog {
 public:
  enum Control : int { kDays = 1037, kFolder = 1038 };
  static constexpr uint64_t kGigabyte = 1073741824;
  static constexpr uint64_t kMegabyte = 1048576;

  // Filled from the settings in force and the log folder in use. "..." is
  // enabled only while the service is stopped. `free_space` answers the
  // space question; empty: the file system's answer.
  LogSetupDialog(const ServerSettings& settings, std::filesystem::path folder, bool service_running,
                 FreeSpaceQuery free_space, TextLookup lookup);

  DialogKind kind() const override { return DialogKind::kLogSetup; }
  // The days must be a whole number from 1 to 999, also when "Keep Days" is
  // not checked.
  DialogCheck Accept() override;
  // REQUIRES: Accept() succeeded.
  unsigned days_value() const;

  bool days_enabled() const { return keep_days; }
  bool browse_enabled() const { return !service_running_; }
  // The folder chosen with "...": taken when browsing is enabled and it
  // differs from the current folder. True when taken.
  bool ChooseFolder(const std::filesystem::path& chosen);
  const std::filesystem::path& folder() const { return folder_; }
  bool folder_changed() const { return folder_changed_; }
  // "Available space: %.2f GB" above one gigabyte, else "... MB"; a failed
  // question counts as 0 bytes.
  std::string AvailableSpaceText() const;
  // The texts of the three note icons (keep days, recycle, log space).
  std::vector<std::string> NoteTexts() const;

  std::string days;
  bool keep_days = true;
  bool recycle = true;

 private:
  std::filesystem::path folder_;
  bool folder_changed_ = false;
  bool service_running_;
  FreeSpaceQuery free_space_;
  TextLookup lookup_;
};

}  // namespace kex::gatekeep::console
