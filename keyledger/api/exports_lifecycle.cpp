// Exports: life cycle and settings.
#include <keyledger/keyledger.h>

#include <bit>

#include "keyledger/api/frame.h"
#include "keyledger/api/texts.h"

using kex::keyledger::Frame;
using kex::keyledger::Library;

extern "C" {

KEYLEDGER_API KL_BOOL InitialPassword(void) { return Library::Get().Initialize() ? 1 : 0; }

KEYLEDGER_API int PassFreeLibrary(void) { return Library::Get().StopSweep() ? 1 : 0; }

KEYLEDGER_API KL_RESULT HaveAccount(void) {
  Library& lib = Library::Get();
  if (lib.safe_mode()) return PW_ERROR_SAFE_MODE;
  if (!lib.initialized()) return PW_ERROR_LOCK;
  {
    Frame frame(Frame::Hold::kYes);  // the reload step
    if (!frame.ok()) return frame.result();
  }
  kex::keyledger::CMyButler& store = lib.butler();
  const int32_t count = store.GetAccountCount();
  if (count < 0) return PW_ERROR_LOCK;  // not known: never "no account"
  if (count > 0) return PW_ERROR_OK;
  const int32_t guest = store.FindAccount("Guest");
  const bool guest_valid = guest == 0 && !store.IsDisabled(guest) && !store.MustChangePassword(guest);
  return guest_valid ? PW_ERROR_OK : PW_ERROR_NO_ACCOUNT;
}

KEYLEDGER_API KL_BOOL GetKexPWVersion(uint32_t* out1, uint32_t* out2) {
  Frame frame;
  if (!frame.ok() || out1 == nullptr || out2 == nullptr) return 0;
  const int probe = frame.lib().RegistryProbe();
  if (probe == 0 || probe == 2) {
    *out1 = 0;
    *out2 = 0;
    return 1;
  }
  kex::keyledger::StoreVersion v;
  if (frame.lib().butler().GetVersion(&v) != kex::keyledger::StoreResult::kOk) return 0;
  *out1 = v.high;
  *out2 = v.low;
  return 1;
}

KEYLEDGER_API KL_BOOL SetAutoStartBits(uint32_t bits) {
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return 0;
  frame.lib().data().auto_start_bits |= bits;
  return 1;
}

KEYLEDGER_API KL_BOOL ChecknCleanASBit(uint32_t bit) {
  if (std::popcount(bit) != 1) return 0;
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return 0;
  uint32_t& word = frame.lib().data().auto_start_bits;
  const bool was_set = (word & bit) != 0;
  word &= ~bit;
  return was_set ? 1 : 0;
}

KEYLEDGER_API KL_EMAIL_CALLBACK SetEMailCallback(KL_EMAIL_CALLBACK callback) {
  kex::keyledger::SetEmailCallback(callback);
  return callback;
}

KEYLEDGER_API KL_BOOL SetPassStateCallback(void) { return 1; }

KEYLEDGER_API int IsRemoteServerOnLine(void) { return 0; }

KEYLEDGER_API KL_RESULT PassUncoverAVIPassword(void) { return PW_ERROR_NOT_LOCAL; }

KEYLEDGER_API KL_RESULT PassGetHostsInfo(int /*unused*/, void* p1, void* p2) {
  if (p1 == nullptr || p2 == nullptr) return PW_ERROR_PARAM;
  Frame frame;
  if (!frame.ok()) return frame.result();
  return PW_ERROR_NOT_SUPPORTED;
}

KEYLEDGER_API void SetLockWaitLimit(uint32_t milliseconds) {
  kex::keyledger::SetThreadWaitLimit(milliseconds == 0 ? kex::platform::kWaitForever
                                                       : std::chrono::milliseconds(milliseconds));
}

KEYLEDGER_API int32_t LastLockWaitHolder(void) { return kex::keyledger::TakeLastWaitHolder(); }

}  // extern "C"
