#include "gatekeep/settings/server_settings.h"

#include <algorithm>
#include <optional>

namespace kex::gatekeep {

namespace {

constexpr std::string_view kNetwork = "Network";
constexpr std::string_view kWatchDog = "WatchDog";

// Keeps the first problem seen while the remaining values are still read.
void Note(Status* first, Status s) {
  if (first->ok() && !s.ok()) *first = std::move(s);
}

// The DWORD `name`, or nothing when it is missing. Any other failure is noted.
std::optional<uint32_t> ReadDword(platform::Registry& hklm, std::string_view name,
                                  Status* first) {
  auto v = hklm.QueryDword(kMainKey, name);
  if (v.ok()) return *v;
  if (!v.status().IsNotFound()) {
    Note(first, Status::InvalidArgument(std::string(kMainKey) + " value " + std::string(name) +
                                        ": " + v.status().message()));
  }
  return std::nullopt;
}

bool ValidPort(uint32_t port) { return port >= 1 && port <= 65535; }

Status CheckMainKey(const ServerSettings& s) {
  if (!ValidPort(s.bind_port)) {
    return Status::InvalidArgument("BindPort " + std::to_string(s.bind_port) +
                                   " is outside 1-65535");
  }
  if (s.log_path.size() > kMaxLogPathLength) {
    return Status::InvalidArgument("LogPath is longer than 259 bytes");
  }
  return Status::Ok();
}

}  // namespace

ServerSettings DefaultServerSettings(const platform::DataRoot& root) {
  ServerSettings s;
  s.log_path = (root.path() / "Log").string() + "/";
  return s;
}

int ClampPingInterval(int seconds) {
  if (seconds < 10) return 10;
  if (seconds > 3599) return 3600;
  return seconds;
}

int ClampPingTimes(int times) {
  if (times <= 5) return 6;
  if (times > 23) return 24;
  return times;
}

Status LoadMainKey(platform::Registry& hklm, ServerSettings* settings) {
  Status first;
  if (auto v = ReadDword(hklm, "BindPort", &first)) {
    if (ValidPort(*v)) {
      settings->bind_port = *v;
    } else {
      Note(&first, Status::InvalidArgument("BindPort " + std::to_string(*v) +
                                           " is outside 1-65535; keeping " +
                                           std::to_string(settings->bind_port)));
    }
  }
  if (auto v = ReadDword(hklm, "AutoStartup", &first)) settings->auto_startup = *v != 0;
  if (auto v = ReadDword(hklm, "ShowNotify", &first)) settings->show_notify = *v != 0;
  if (auto v = ReadDword(hklm, "LogKeepDay", &first)) settings->log_keep_days = *v;
  if (auto v = ReadDword(hklm, "LogKeepDayEnable", &first)) settings->log_keep_day_enable = *v != 0;
  if (auto v = ReadDword(hklm, "LogRecycle", &first)) settings->log_recycle = *v != 0;
  if (auto v = ReadDword(hklm, "AS_Width", &first)) settings->width = std::max(*v, kMinWidth);
  if (auto v = ReadDword(hklm, "AS_Height", &first)) settings->height = std::max(*v, kMinHeight);
  if (auto v = ReadDword(hklm, "AS_List_Width", &first)) {
    settings->list_width = std::max(*v, kMinListWidth);
  }
  auto path = hklm.QueryString(kMainKey, "LogPath");
  if (path.ok()) {
    if (path->size() > kMaxLogPathLength) {
      Note(&first, Status::InvalidArgument("LogPath is longer than 259 bytes"));
    } else {
      settings->log_path = std::move(*path);
    }
  } else if (!path.status().IsNotFound()) {
    Note(&first, Status::InvalidArgument(std::string(kMainKey) +
                                         " value LogPath: " + path.status().message()));
  }
  return first;
}

Status SaveMainKey(platform::Registry& hklm, const ServerSettings& s) {
  KEX_RETURN_IF_ERROR(CheckMainKey(s));
  auto tx = hklm.Begin();
  if (!tx.ok()) return tx.status();
  auto created = hklm.CreateKey(kMainKey);
  if (!created.ok()) return created.status();
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "BindPort", s.bind_port));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "AutoStartup", s.auto_startup ? 1 : 0));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "ShowNotify", s.show_notify ? 1 : 0));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "LogKeepDay", s.log_keep_days));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "LogKeepDayEnable", s.log_keep_day_enable ? 1 : 0));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "LogRecycle", s.log_recycle ? 1 : 0));
  KEX_RETURN_IF_ERROR(hklm.SetString(kMainKey, "LogPath", s.log_path));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "AS_Width", s.width));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "AS_Height", s.height));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "AS_List_Width", s.list_width));
  return tx->Commit();
}

Status SaveServerSetup(platform::Registry& hklm, const ServerSettings& s) {
  if (!ValidPort(s.bind_port)) {
    return Status::InvalidArgument("BindPort " + std::to_string(s.bind_port) +
                                   " is outside 1-65535");
  }
  auto tx = hklm.Begin();
  if (!tx.ok()) return tx.status();
  auto created = hklm.CreateKey(kMainKey);
  if (!created.ok()) return created.status();
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "BindPort", s.bind_port));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "AutoStartup", s.auto_startup ? 1 : 0));
  KEX_RETURN_IF_ERROR(hklm.SetDword(kMainKey, "ShowNotify", s.show_notify ? 1 : 0));
  return tx->Commit();
}

void LoadSwitchFile(const platform::ProfileFile& file, ServerSettings* s) {
  s->ping_interval = ClampPingInterval(file.GetInt(kNetwork, "Ping_Interval", s->ping_interval));
  s->ping_times = ClampPingTimes(file.GetInt(kNetwork, "Ping_Times", s->ping_times));
  s->winxp_use_ipv6 = file.GetInt(kNetwork, "WinXPUseIPV6", s->winxp_use_ipv6);
  s->auto_restart = file.GetInt(kWatchDog, "AutoRestart", s->auto_restart);
}

Status SaveSwitchFile(platform::ProfileFile& file, const ServerSettings& s) {
  KEX_RETURN_IF_ERROR(file.WriteInt(kNetwork, "Ping_Interval", s.ping_interval));
  KEX_RETURN_IF_ERROR(file.WriteInt(kNetwork, "Ping_Times", s.ping_times));
  KEX_RETURN_IF_ERROR(file.WriteInt(kNetwork, "WinXPUseIPV6", s.winxp_use_ipv6));
  return file.WriteInt(kWatchDog, "AutoRestart", s.auto_restart);
}

platform::ProfileFile SwitchFile(const platform::DataRoot& root) {
  return platform::ProfileFile(root.Path(kSwitchFileName), root.file_mode());
}

}  // namespace kex::gatekeep
