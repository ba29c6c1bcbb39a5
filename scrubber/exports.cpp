// The C exports of libscrubber.so: open the data root of the environment,
// read the settings and run UninstallMarker. No exception leaves the library.
#include <exception>
#include <string>

#include "platform/data_root.h"
#include "platform/debug_output.h"
#include "scrubber/scrubber.h"
#include "scrubber/uninstall_marker.h"

namespace kex::scrubber {
namespace {

// Runs `op` on a marker of the default data root. `no_root` is the result
// when the root cannot be opened, `failed` when something throws.
template <typename Op>
int Run(Op op, int no_root, int failed) noexcept {
  try {
    Result<platform::DataRoot> root = platform::DataRoot::OpenDefault();
    if (!root.ok()) {
      platform::DebugOutput("Scrubber: " + root.status().ToString() + "\n");
      return no_root;
    }
    ScrubberSettings settings = ScrubberSettings::Load(*root);
    if (const Status valid = settings.Validate(); !valid.ok()) {
      platform::DebugOutput("Scrubber: " + valid.ToString() + "\n");
    }
    MarkerOptions options;
    options.capi.trace = [](std::string_view text) {
      platform::DebugOutput(std::string(text) + "\n");
    };
    UninstallMarker marker(*root, std::move(settings), std::move(options));
    return op(marker);
  } catch (const std::exception& e) {
    platform::DebugOutput(std::string("Scrubber: ") + e.what() + "\n");
  } catch (...) {
  }
  return failed;
}

}  // namespace
}  // namespace kex::scrubber

using kex::scrubber::UninstallMarker;

extern "C" SCRUBBER_API int CheckEntry(void) {
  return kex::scrubber::Run([](UninstallMarker& m) { return m.CheckEntry(); }, SCRUBBER_NO_MARKER,
                            SCRUBBER_CIPHER_FAILED);
}

extern "C" SCRUBBER_API int EnableUnInstall(int enable) {
  return kex::scrubber::Run([enable](UninstallMarker& m) { return m.EnableUnInstall(enable != 0); },
                            SCRUBBER_REGISTRY_FAILED, SCRUBBER_REGISTRY_FAILED);
}

extern "C" SCRUBBER_API int UnInstall(void) {
  return kex::scrubber::Run([](UninstallMarker& m) { return m.UnInstall(); }, SCRUBBER_NO_MARKER,
                            SCRUBBER_REGISTRY_FAILED);
}
