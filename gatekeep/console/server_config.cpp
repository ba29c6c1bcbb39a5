/*
 * Holds the server's settings and failover entries in memory, over a local-machine registry opened
 * under a DataRoot. Protected settings and failover entries pass through a cipher built from the
 * given keys. Open creates the main key and builds the cipher before the object exists. Load then
 * fills memory from the registry and the switch file. SaveServerSetup, SaveLogSetup and
 * SaveWindowSizes write the registry first and change the memory copy only once the write
 * succeeds. mu_ serializes every read and write.
 */
#include "gatekeep/console/server_config.h"

#include <algorithm>

namespace kex::gatekeep::console {

Result<std::unique_ptr<ServerConfig>> ServerConfig::Open(const platform::DataRoot& root, const CipherKeys& keys,
                                                         const platform::Clock& clock) {
  auto hklm = platform::Registry::Open(root, platform::Hive::kLocalMachine);
  // Each step returns the first failing status, so no object exists without a registry, a main key
  // and a cipher.
  if (!hklm.ok()) return hklm.status();
  auto created = (*hklm)->CreateKey(kMainKey);
  if (!created.ok()) return created.status();
  auto cipher = keys.MakeRegistryRecordCipher();
  if (!cipher.ok()) return cipher.status();
  return std::unique_ptr<ServerConfig>(
      new ServerConfig(root, std::move(*hklm), std::move(*cipher), clock));
}

ServerConfig::ServerConfig(platform::DataRoot root, std::unique_ptr<platform::Registry> hklm, BoundCipher cipher,
                           const platform::Clock& clock)
    : root_(std::move(root)),
      hklm_(std::move(hklm)),
      clock_(clock),
      cipher_(std::move(cipher)),
      settings_(DefaultServerSettings(root_)) {}

// Starts from the defaults and records each failing part as a problem, while still applying the
// parts that did load. A broken protected record therefore leaves the default protection with the
// rest loaded.
std::vector<Status> ServerConfig::Load() {
  std::vector<Status> problems;
  auto note = [&](Status s) {
    if (!s.ok()) problems.push_back(std::move(s));
  };
  std::lock_guard<std::mutex> lock(mu_);
  ServerSettings s = DefaultServerSettings(root_);
  Result<ProtectedSettings> protect = LoadProtectedSettings(*hklm_, cipher_);
  if (protect.ok()) {
    s.protect = std::move(*protect);
  } else {
    note(protect.status());
  }
  note(LoadMainKey(*hklm_, &s));
  LoadSwitchFile(SwitchFile(root_), &s);
  FailoverEntries entries;
  note(LoadFailoverEntries(*hklm_, cipher_, &entries));
  // Settings and failover entries are replaced together under the lock, so a reader never sees one
  // from an older load than the other.
  settings_ = std::move(s);
  failover_ = std::move(entries);
  return problems;
}

ServerSettings ServerConfig::settings() const {
  std::lock_guard<std::mutex> lock(mu_);
  return settings_;
}

FailoverEntries ServerConfig::failover() const {
  std::lock_guard<std::mutex> lock(mu_);
  return failover_;
}

Status ServerConfig::WriteProtected(const ProtectedSettings& protect) {
  std::lock_guard<std::mutex> lock(mu_);
  return SaveProtectedSettings(*hklm_, cipher_, clock_, protect);
}

// Changes only the copy in memory; WriteProtected, by contrast, writes the registry and leaves
// settings_ untouched.
void ServerConfig::set_protect(const ProtectedSettings& protect) {
  std::lock_guard<std::mutex> lock(mu_);
  settings_.protect = protect;
}

Status ServerConfig::SaveServerSetup(uint32_t port, bool auto_startup, bool show_notify) {
  std::lock_guard<std::mutex> lock(mu_);
  // Works on a copy, so a failed registry write leaves settings_ as it was.
  ServerSettings next = settings_;
  next.bind_port = port;
  next.auto_startup = auto_startup;
  next.show_notify = show_notify;
  KEX_RETURN_IF_ERROR(gatekeep::SaveServerSetup(*hklm_, next));
  settings_ = std::move(next);
  return Status::Ok();
}

Result<bool> ServerConfig::SaveFailover(const FailoverEntries& entries) {
  std::lock_guard<std::mutex> lock(mu_);
  return SaveFailoverEntriesIfChanged(*hklm_, cipher_, clock_, entries, &failover_);
}

Status ServerConfig::SaveLogSetup(bool recycle, bool keep_days_enabled, std::optional<uint32_t> days,
                                  std::optional<std::string> path) {
  // The length is checked before any lock or transaction, so an overlong path writes nothing.
  if (path && path->size() > kMaxLogPathLength) return Status::InvalidArgument("LogPath is longer than 259 bytes");
  std::lock_guard<std::mutex> lock(mu_);
  // All values are written in one transaction; an error before Commit returns early, and settings_
  // is updated only after the commit succeeds.
  auto tx = hklm_->Begin();
  if (!tx.ok()) return tx.status();
  KEX_RETURN_IF_ERROR(hklm_->SetDword(kMainKey, "LogRecycle", recycle ? 1 : 0));
  KEX_RETURN_IF_ERROR(hklm_->SetDword(kMainKey, "LogKeepDayEnable", keep_days_enabled ? 1 : 0));
  // An empty optional is neither written nor changed in memory.
  if (days) KEX_RETURN_IF_ERROR(hklm_->SetDword(kMainKey, "LogKeepDay", *days));
  if (path) KEX_RETURN_IF_ERROR(hklm_->SetString(kMainKey, "LogPath", *path));
  KEX_RETURN_IF_ERROR(tx->Commit());
  settings_.log_recycle = recycle;
  settings_.log_keep_day_enable = keep_days_enabled;
  if (days) settings_.log_keep_days = *days;
  if (path) settings_.log_path = *path;
  return Status::Ok();
}

Status ServerConfig::SaveWindowSizes(uint32_t width, uint32_t height, uint32_t list_width) {
  // Each size is raised to its minimum before it is stored, so {550, 700, 200} becomes {600, 700,
  // 386}. The stored and in-memory sizes never fall below 600, 480 and 386.
  width = std::max<uint32_t>(width, 600);
  height = std::max<uint32_t>(height, 480);
  list_width = std::max<uint32_t>(list_width, 386);
  std::lock_guard<std::mutex> lock(mu_);
  auto tx = hklm_->Begin();
  if (!tx.ok()) return tx.status();
  KEX_RETURN_IF_ERROR(hklm_->SetDword(kMainKey, "AS_Width", width));
  KEX_RETURN_IF_ERROR(hklm_->SetDword(kMainKey, "AS_Height", height));
  KEX_RETURN_IF_ERROR(hklm_->SetDword(kMainKey, "AS_List_Width", list_width));
  KEX_RETURN_IF_ERROR(tx->Commit());
  settings_.width = width;
  settings_.height = height;
  settings_.list_width = list_width;
  return Status::Ok();
}

}  // namespace kex::gatekeep::console
