#include "platform/testing/temp_root.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace kex::testing {

TempRoot::TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kex-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) std::abort();
  Result<platform::DataRoot> root = platform::DataRoot::Open(templ);
  if (!root.ok()) std::abort();
  root_.emplace(std::move(root).value());
}

TempRoot::~TempRoot() {
  // Segments of objects whose holders died (killed test children) stay in
  // /dev/shm until someone opens them again; remove this root's ones.
  const std::string prefix = "kex." + root_->object_namespace() + ".";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) ::shm_unlink(("/" + name).c_str());
  }
  std::filesystem::remove_all(root_->path(), ec);
}

}  // namespace kex::testing
