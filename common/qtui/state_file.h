// StateFile: a file that tests driving a real window from outside read to
// see what it shows. It is replaced whole (written beside it, then renamed),
// so a reader never sees half of it, and only when its text changed.
//
// Thread-safety: none; the window's thread.
#pragma once

#include <QByteArray>

#include <filesystem>

namespace kex::qtui {

class StateFile {
 public:
  explicit StateFile(std::filesystem::path file) : file_(std::move(file)) {}
  // Writes `text` and a line feed unless the file holds it already; a write
  // that fails is tried again at the next call.
  void Write(QByteArray text);

 private:
  std::filesystem::path file_;
  QByteArray written_;
};

}  // namespace kex::qtui
