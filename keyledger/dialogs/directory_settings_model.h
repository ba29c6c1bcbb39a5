// The directory settings dialog's rules: the form (server, connection
// security, how to sign in, where to look, synchronisation, directory mode),
// the map of the directory's groups to account levels, the checks made
// before anything reaches the library, and every text the dialog shows.
//
// The library answers through a DirectoryBackend: it lists the directory's
// groups with the settings as typed, stores the settings, and runs a pass.
//
// Thread-safety: the model is not thread-safe; the dialog's thread only. A
// view hands copies of Settings() and new_password() to a worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/dialogs/dialog_text.h"
#include "keyledger/dialogs/directory_settings_text.h"
#include "keyledger/directory/directory_settings.h"
#include "platform/status.h"

namespace kex::keyledger::dialogs {

// A group as the directory lists it.
struct DirectoryGroupRow {
  std::string guid_text, name, dn;
};

// The outcome of one pass.
struct DirectoryPassReport {
  bool ok = false;
  std::string message;  // the failure's reason when !ok
  int added = 0, updated = 0, removed = 0, skipped = 0;
};

// The settings as the dialog opens with them.
struct DirectorySettingsSnapshot {
  directory::DirectorySettings settings;  // settings.server.password is always empty here
  bool password_set = false;              // a service password is stored
  bool mode_in_force = false;             // this process runs in directory mode
};

// The library side. ListGroups and SynchroniseNow may take seconds (network):
// a view calls them off its GUI thread, one at a time, never while Save runs.
// Save is called on the GUI thread.
class DirectoryBackend {
 public:
  virtual ~DirectoryBackend() = default;
  // The directory's groups, read with the settings as typed (not yet saved).
  // new_password: nullopt keeps the stored one.
  virtual Result<std::vector<DirectoryGroupRow>> ListGroups(const directory::DirectorySettings& settings,
                                                            std::optional<std::string> new_password) = 0;
  // Checks and stores the settings; a refusal's message is shown as it stands.
  virtual Status Save(const directory::DirectorySettings& settings, std::optional<std::string> new_password) = 0;
  // One full pass with the saved settings.
  virtual DirectoryPassReport SynchroniseNow() = 0;
};

// Field limits: what the stored values hold (the password as sealed).
inline constexpr std::size_t kDirectoryServerLimit = 255;
inline constexpr std::size_t kDirectoryUserLimit = 254;
inline constexpr std::size_t kDirectoryPasswordLimit = 104;
inline constexpr std::size_t kUsersContainerLimit = 254;
inline constexpr std::size_t kGroupsContainerLimit = 256;
inline constexpr std::size_t kCaFileLimit = 255;

inline constexpr int kDefaultLdapPort = 389;
inline constexpr int kDefaultLdapsPort = 636;
inline constexpr int kDefaultIntervalMinutes = 60;

// One group of the map. A group the server has not been asked about yet, or
// did not list, is known by its GUID only.
struct GroupMapRow {
  enum class State { kListed, kNotListedYet, kNotFound };
  std::string guid_text, name, dn;
  uint8_t level_code = 0;  // 0 none, directory::kLevelCode* otherwise
  State state = State::kListed;
};

// The fields the user edits, as typed.
struct DirectoryForm {
  std::string server;
  std::string port_text;
  directory::TlsMode tls = directory::TlsMode::kStartTls;
  std::string ca_file;
  bool current_credentials = false;
  std::string user;
  std::string password;  // empty: keep the stored one (when there is one); cleared once saved
  std::string users_container;
  std::string groups_container;
  bool automatic = false;
  std::string interval_text;
  bool directory_mode = false;
  bool operator==(const DirectoryForm&) const = default;
};

// Which field a refusal is about, for the view to put the focus there.
enum class DirectoryField { kServer, kPort, kUser, kPassword, kInterval };

struct FormRefusal {
  DirectoryField field;
  DialogMessage message;
};

// What a save ended with: `saved`, and the message to show (the refusal
// when not saved; the note about the directory mode when saved, if any).
struct SaveStep {
  bool saved = false;
  std::optional<DialogMessage> message;
  std::optional<DirectoryField> focus;  // a form refusal's field
};

// What "Synchronise now" does first.
struct SyncPlan {
  enum class Kind {
    kRun,      // the saved settings are the form's: run the pass
    kAsk,      // ask `message` (Yes/No); on Yes Save(), then run
    kRefused,  // show `message`; nothing runs
  };
  Kind kind = Kind::kRun;
  std::optional<DialogMessage> message;
  std::optional<DirectoryField> focus;
};

class DirectorySettingsModel {
 public:
  DirectorySettingsModel(DirectorySettingsSnapshot snapshot, TextLookup text);

  // ---- the form ----
  void set_server(std::string_view text) { form_.server = Clip(text, kDirectoryServerLimit); }
  void set_port_text(std::string_view text) { form_.port_text = std::string(text); }
  // A port that is the old mode's default follows to the new mode's.
  void set_tls(directory::TlsMode mode);
  void set_ca_file(std::string_view text) { form_.ca_file = Clip(text, kCaFileLimit); }
  void set_current_credentials(bool on) { form_.current_credentials = on; }
  void set_user(std::string_view text) { form_.user = Clip(text, kDirectoryUserLimit); }
  void set_password(std::string_view text) { form_.password = Clip(text, kDirectoryPasswordLimit); }
  void set_users_container(std::string_view text) { form_.users_container = Clip(text, kUsersContainerLimit); }
  void set_groups_container(std::string_view text) { form_.groups_container = Clip(text, kGroupsContainerLimit); }
  void set_automatic(bool on) { form_.automatic = on; }
  void set_interval_text(std::string_view text) { form_.interval_text = std::string(text); }
  void set_directory_mode(bool on) { form_.directory_mode = on; }

  const DirectoryForm& form() const { return form_; }
  bool password_set() const { return password_set_; }

  // What the form shows beside its fields.
  bool plain_warning() const { return form_.tls == directory::TlsMode::kPlain; }
  bool ca_file_enabled() const { return !plain_warning(); }
  bool kerberos_note() const { return form_.current_credentials; }
  bool credentials_enabled() const { return !form_.current_credentials; }
  bool interval_enabled() const { return form_.automatic; }
  // The password box's placeholder: "(unchanged)" while one is stored.
  std::string PasswordPlaceholder() const;

  // ---- the group map ----
  const std::vector<GroupMapRow>& rows() const { return rows_; }
  // A row's name (its GUID while the server has not named it) and the text
  // of its DN column (a note when the server did not list it).
  std::string RowName(std::size_t row) const;
  std::string RowDn(std::size_t row) const;
  // The level choices in code order: None, User, Power User, Supervisor.
  std::vector<std::string> LevelChoices() const;
  // False (nothing changes) for a row or code out of range.
  bool SetLevel(std::size_t row, int code);
  // The groups the server listed become the rows, by name: a GUID already
  // known keeps its level, a new one comes unmapped. A mapped GUID the server
  // did not list stays (after them) as "not found", so it can be unmapped;
  // an unmapped one goes.
  void Merge(std::vector<DirectoryGroupRow> listed);

  // ---- what goes to the library ----
  // The form as settings (trimmed; password always empty).
  directory::DirectorySettings Settings() const;
  // The password typed; nullopt when the box is empty (keep the stored one).
  std::optional<std::string> new_password() const;
  // Whether the form or the map differ from what was last saved (or opened).
  bool changed() const;

  // Checks before the settings are saved, in the form's order: server, port,
  // user, password (when signing in with them; a stored one counts), and
  // the interval when synchronising automatically. A form with no server,
  // the directory mode and automatic synchronisation off describes no
  // directory: only its port is checked.
  std::optional<FormRefusal> CheckForSave() const;
  // Checks before the server is asked anything: server, port, user, password.
  std::optional<FormRefusal> CheckForConnection() const;

  // OK (and "Synchronise now" after its question): the checks, then
  // backend.Save(). Saved: the saved state is the form's, and a directory
  // mode other than the one in force brings the note that it takes effect
  // when the programs restart.
  SaveStep Save(DirectoryBackend& backend);

  // "Synchronise now": the pass runs with the saved settings, so a changed
  // form is saved first, after a question.
  SyncPlan PlanSync() const;
  // The pass's outcome as the dialog shows it.
  std::string Report(const DirectoryPassReport& report) const;
  // A failed ListGroups.
  DialogMessage ListFailed(const Status& status) const;

  std::string Text(DirectoryText id) const { return DirectoryTextOf(text_, id); }

 private:
  DialogMessage Message(std::string text, MessageKind kind) const;
  FormRefusal Refusal(DirectoryField field, DirectoryText id) const;
  std::vector<directory::GroupMapEntry> GroupMap() const;

  TextLookup text_;
  directory::DirectorySettings opened_;  // what the form does not edit comes from here
  bool password_set_;
  bool mode_in_force_;
  DirectoryForm form_;
  std::vector<GroupMapRow> rows_;
  DirectoryForm saved_form_;
  std::vector<directory::GroupMapEntry> saved_map_;
};

// `text` (spaces around it ignored) as a whole number from `low` to `high`;
// nullopt when it is anything else.
std::optional<int> ParseNumberIn(std::string_view text, int low, int high);

}  // namespace kex::keyledger::dialogs
