#include "common/keyset/test_keys.h"

#include "platform/file_util.h"

namespace kex::testing {

bool InstallContainer(const platform::DataRoot& root, std::string_view name, std::string_view pem) {
  const KeyFileAccess owner_only;
  return EnsureKeyFolder(root, owner_only) == 0 &&
         platform::WriteFileAtomic(ContainerPath(root, name), pem, owner_only.file_mode()).ok();
}

}  // namespace kex::testing
