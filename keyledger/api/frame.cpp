#include "keyledger/api/frame.h"

#include <keyledger/keyledger.h>

namespace kex::keyledger {

Frame::Frame(Hold hold) : lib_(Library::Get()) {
  if (lib_.safe_mode()) {
    result_ = PW_ERROR_SAFE_MODE;
    return;
  }
  if (!lib_.initialized() || !Lock()) {
    result_ = PW_ERROR_LOCK;
    return;
  }
  if (const uint16_t refused = lib_.ReloadIfPending(); refused != PW_ERROR_OK) {
    result_ = refused;
    Release();
    return;
  }
  if (hold == Hold::kNo) Release();
}

Frame::~Frame() { Release(); }

bool Frame::Lock() {
  if (!holding_) holding_ = TakeMutex(lib_.interface_mutex());
  return holding_;
}

void Frame::Release() {
  if (!holding_) return;
  (void)lib_.interface_mutex().Unlock();
  holding_ = false;
}

}  // namespace kex::keyledger
