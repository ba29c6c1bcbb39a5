// The client dialogs as models: client information (add and edit), move to
// another area, and find. Each carries the fields the view shows and the
// checks of its OK button; the console applies the result to the directory.
//
// Thread-safety: thread-compatible; used on the console thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gatekeep/console/console_texts.h"
#include "gatekeep/console/console_ui.h"
#include "gatekeep/directory/records.h"

namespace kex::gatekeep::console {

// Whether a client other than the one being edited already has a name.
using NameTaken = std::function<bool(std::string_view name)>;

// The connection ports a new client is offered.
inline constexpr int kDefaultCommandPort = 3388;
inline constexpr int kDefaultDataPort = 5611;
inline constexpr int kDefaultLogPort = 5552;
inline constexpr int kDefaultMobilePort = 56000;

// "Client Information".
class ClientInfoDialog : public ConsoleDialog {
 public:
  enum Control : int {
    kName = 1010,
    kTel = 1012,
    kFax = 1014,
    kIp = 1015,
    kAddress = 1016,
    kCommandPort = 1017,
    kDataPort = 1018,
    kLogPort = 1019,
    kMobilePort = 1020,
  };

  // An empty dialog for a new client of `client_type`, default ports.
  static ClientInfoDialog ForNew(int client_type, NameTaken taken, TextLookup lookup);
  // A dialog filled from `rec`; the name is read-only while the client is
  // online. A port of 0 keeps its default.
  static ClientInfoDialog ForRecord(const PASS_CLIENT_INFO& rec, NameTaken taken, TextLookup lookup);

  DialogKind kind() const override { return DialogKind::kClientInfo; }
  // In order: every port a whole number from 1 to 65535; the name trimmed
  // of surrounding spaces (the field shows the trimmed name); not empty; none
  // of \ / : * ? " < > |; not the name of another client (a change of case
  // only is allowed); no text longer than its field.
  DialogCheck Accept() override;

  int client_type() const { return client_type_; }
  // Only DVRs (type 0) show the connection part.
  bool shows_connection() const { return client_type_ == kClientDvr; }
  bool name_locked() const { return name_locked_; }
  const std::string& opened_name() const { return opened_name_; }
  // OK is disabled until a field changes or a radio button is clicked.
  bool ok_enabled() const { return changed_; }
  void MarkChanged() { changed_ = true; }
  // The IP and port fields are enabled only with the manual setting.
  bool connection_fields_enabled() const { return manual; }

  // Copies name, tel, fax, address, the manual setting, the manual IP and the
  // four ports into `rec`. REQUIRES: Accept() succeeded.
  void ApplyTo(PASS_CLIENT_INFO& rec) const;

  std::string name;
  std::string tel;
  std::string fax;
  std::string address;
  bool manual = false;
  std::string manual_ip;
  std::string command_port;
  std::string data_port;
  std::string log_port;
  std::string mobile_port;

 private:
  ClientInfoDialog(int client_type, bool name_locked, std::string opened_name, NameTaken taken,
                   TextLookup lookup);

  int client_type_;
  bool name_locked_;
  std::string opened_name_;
  NameTaken taken_;
  TextLookup lookup_;
  bool changed_ = false;
};

// "Move to ...": the client's root, then the areas of the client's type.
class MoveClientDialog : public ConsoleDialog {
 public:
  // `root_text` is the label of the root of the client's type; `areas` the
  // names of the areas of that type (shown sorted).
  MoveClientDialog(std::string client_name, std::string root_text, std::vector<std::string> areas,
                   TextLookup lookup);

  DialogKind kind() const override { return DialogKind::kMoveClient; }
  // Refuses an empty choice with "Name can't be empty!".
  DialogCheck Accept() override;

  // "Move  "<name>"  to".
  std::string prompt() const;
  // " [ Root ]" then the areas; entry 0 is selected at first.
  const std::vector<std::string>& entries() const { return entries_; }
  // The name of the chosen target: the root's label for entry 0.
  std::string target() const;

  int selected = 0;

 private:
  std::string client_name_;
  std::string root_text_;
  std::vector<std::string> entries_;
  TextLookup lookup_;
};

// "Find": one name.
class FindClientDialog : public ConsoleDialog {
 public:
  DialogKind kind() const override { return DialogKind::kFindClient; }
  DialogCheck Accept() override { return DialogCheck::Ok(); }
  std::string name;
};

// True when `name` holds one of \ / : * ? " < > |.
bool HasInvalidNameChar(std::string_view name);

}  // namespace kex::gatekeep::console
