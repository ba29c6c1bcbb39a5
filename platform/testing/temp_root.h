// Test support: a private data root per test.
#pragma once

#include <filesystem>

#include "platform/data_root.h"

namespace kex::testing {

// A fresh data root in a new temporary folder (under $TMPDIR or /tmp). On
// destruction the folder is removed with everything in it, and so are the
// kernel objects (shared-memory segments) left behind under its namespace.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const platform::DataRoot& root() const { return *root_; }
  const std::filesystem::path& path() const { return root_->path(); }

 private:
  std::optional<platform::DataRoot> root_;
};

}  // namespace kex::testing
