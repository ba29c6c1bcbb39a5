#include "keyledger/api/dialog_plugin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "keyledger/api/dialog_services_impl.h"
#include "keyledger/api/library.h"
#include "platform/debug_output.h"

namespace kex::keyledger {
namespace {

namespace fs = std::filesystem;

// Where this library's code lies: libkeyledger.so, or the program it was
// linked into.
fs::path ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PluginDialogHost), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  const fs::path module = fs::canonical(info.dli_fname, ec);
  return ec ? fs::path(info.dli_fname).parent_path() : module.parent_path();
}

std::vector<fs::path> Candidates() {
  std::vector<fs::path> out;
  if (const char* explicit_path = std::getenv("KEX_DIALOG_PLUGIN"); explicit_path != nullptr && *explicit_path) {
    out.emplace_back(explicit_path);
    return out;
  }
  const fs::path folder = ModuleFolder();
  if (folder.empty()) return out;
  out.push_back(folder / kDialogPluginFile);
  out.push_back(folder.parent_path() / "lib" / kDialogPluginFile);
  out.push_back(folder.parent_path() / "lib" / "kex" / kDialogPluginFile);
  return out;
}

// True when a Qt of another major version than the plugin's is loaded: the
// two cannot live in one process.
bool OtherQtLoaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name;
        if (name != nullptr && (std::strstr(name, "libQt5Core.so") != nullptr ||
                                std::strstr(name, "libQtCore.so.4") != nullptr)) {
          *static_cast<bool*>(data) = true;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

struct Loaded {
  DialogHost* host = nullptr;
  std::string why;
};

Loaded Load() {
  Loaded r;
  const char* setting = std::getenv("KEX_DIALOGS");
  if (setting != nullptr && std::strcmp(setting, "off") == 0) {
    r.why = "dialogs are off (KEX_DIALOGS=off)";
    return r;
  }
  if (OtherQtLoaded()) {
    r.why = "another major version of Qt is loaded in this process";
    return r;
  }
  static LibraryDialogServices services;  // lives as long as the process, like the plugin
  std::string tried;
  for (const fs::path& path : Candidates()) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
      const char* err = dlerror();
      r.why = "the dialog plugin " + path.string() + " cannot be loaded: " + (err != nullptr ? err : "?");
      return r;
    }
    auto entry = reinterpret_cast<DialogPluginEntry>(dlsym(handle, kDialogPluginEntry));
    if (entry == nullptr) {
      r.why = "the dialog plugin " + path.string() + " has no entry point";
      return r;
    }
    r.host = entry(&services, dialogs::kDialogServicesVersion);
    if (r.host == nullptr) r.why = "the dialog plugin " + path.string() + " cannot show windows here";
    return r;
  }
  r.why = "no dialog plugin (looked for " + (tried.empty() ? std::string(kDialogPluginFile) : tried) + ")";
  return r;
}

}  // namespace

DialogHost* PluginDialogHost(std::string* why) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] {
    loaded = Load();
    if (loaded.host == nullptr) platform::DebugOutput("Keyledger: " + loaded.why + "\n");
  });
  if (loaded.host == nullptr) {
    if (why != nullptr) *why = loaded.why;
    Library& lib = Library::Get();
    if (lib.initialized()) lib.trace().Add("No dialogs: " + loaded.why);
  }
  return loaded.host;
}

}  // namespace kex::keyledger
