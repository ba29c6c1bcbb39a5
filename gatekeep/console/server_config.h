// ServerConfig: the server's settings as one object for the console: the
// main key and the protected record in the machine hive, the failover
// entries, and the switch file, with the one registry-record cipher of the
// run (its chain value carries over from record to record).
//
// Thread-safety: every method is safe from any thread; `mu_` guards the
// settings, the entries and the cipher. Readers get copies.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/cipher/cipher_keys.h"
#include "gatekeep/settings/failover.h"
#include "gatekeep/settings/server_settings.h"
#include "platform/clock.h"
#include "platform/data_root.h"
#include "platform/registry.h"

namespace kex::gatekeep::console {

class ServerConfig {
 public:
  // Opens the machine hive of `root` and creates the main key. A failure
  // here means the server may not run (it shows "No Privilege!" and ends).
  // `clock` must outlive the object.
  static Result<std::unique_ptr<ServerConfig>> Open(const platform::DataRoot& root, const CipherKeys& keys,
                                                    const platform::Clock& clock);

  // Reads the protected record, the main key, the failover entries and the
  // switch file. Every value that could not be taken keeps its default and is
  // reported in the returned list (for the log); reading never stops.
  std::vector<Status> Load();

  ServerSettings settings() const;
  FailoverEntries failover() const;
  platform::Registry& hklm() { return *hklm_; }

  // Writes the protected record for `protect` (the caller decides when the
  // values are taken over, see set_protect).
  Status WriteProtected(const ProtectedSettings& protect);
  void set_protect(const ProtectedSettings& protect);
  // "Server Setup": BindPort, AutoStartup and ShowNotify, written and taken.
  Status SaveServerSetup(uint32_t port, bool auto_startup, bool show_notify);
  // Saves and takes `entries` when they differ from the entries in force;
  // true when they did.
  Result<bool> SaveFailover(const FailoverEntries& entries);
  // "Log Setup": LogRecycle and LogKeepDayEnable always; LogKeepDay and
  // LogPath only when given. Written in one transaction and taken.
  Status SaveLogSetup(bool recycle, bool keep_days_enabled, std::optional<uint32_t> days,
                      std::optional<std::string> path);
  // The window sizes stored at close, raised to 600 x 480 and lists 386.
  Status SaveWindowSizes(uint32_t width, uint32_t height, uint32_t list_width);

 private:
  ServerConfig(platform::DataRoot root, std::unique_ptr<platform::Registry> hklm, BoundCipher cipher,
               const platform::Clock& clock);

  const platform::DataRoot root_;
  const std::unique_ptr<platform::Registry> hklm_;
  const platform::Clock& clock_;
  mutable std::mutex mu_;
  BoundCipher cipher_;         // GUARDED_BY(mu_)
  ServerSettings settings_;    // GUARDED_BY(mu_)
  FailoverEntries failover_;   // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep::console
