// Frame: the steps every export runs before its own work.
//   1. In safe mode, refuse (PW_ERROR_SAFE_MODE).
//   2. Take the interface mutex (PW_ERROR_LOCK when it cannot be taken, or
//      when the library is not initialised).
//   3. Reload the registry copy when this process's reload is pending.
//   4. Release the interface mutex, unless the export works on the
//      current-user cache (Hold::kYes): then it is held until the Frame ends.
#pragma once

#include <cstdint>

#include "keyledger/api/library.h"

namespace kex::keyledger {

class Frame {
 public:
  enum class Hold { kNo, kYes };
  explicit Frame(Hold hold = Hold::kNo);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // 0 when the export may go on, else its failure code.
  uint16_t result() const { return result_; }
  bool ok() const { return result_ == 0; }
  Library& lib() { return lib_; }

  // Takes the interface mutex again (after Release); false when it fails.
  bool Lock();
  // Gives the interface mutex back early.
  void Release();
  bool holding() const { return holding_; }

 private:
  Library& lib_;
  uint16_t result_ = 0;
  bool holding_ = false;
};

}  // namespace kex::keyledger
