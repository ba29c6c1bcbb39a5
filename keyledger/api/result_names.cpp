#include "keyledger/api/result_names.h"

#include <keyledger/keyledger.h>

namespace kex::keyledger {

std::string_view ResultName(uint16_t code) {
  switch (code) {
#define KL_NAME(c) \
  case c:          \
    return #c;
    KL_NAME(PW_ERROR_OK)
    KL_NAME(PW_ERROR_REGISTRY_READONLY)
    KL_NAME(PW_ERROR_NO_SERVER)
    KL_NAME(PW_ERROR_NOT_LOCAL)
    KL_NAME(PW_ERROR_FULL)
    KL_NAME(PW_ERROR_CANNOT_CHANGE)
    KL_NAME(PW_ERROR_MUST_CHANGE)
    KL_NAME(PW_ERROR_NOT_SUPPORTED)
    KL_NAME(PW_ERROR_SAFE_MODE)
    KL_NAME(PW_ERROR_NO_PERMIT)
    KL_NAME(PW_ERROR_LOCK)
    KL_NAME(PW_ERROR_MODE)
    KL_NAME(PW_ERROR_NO_USER)
    KL_NAME(PW_ERROR_DISABLED)
    KL_NAME(PW_ERROR_CANCEL)
    KL_NAME(PW_ERROR_NO_ACCOUNT)
    KL_NAME(PW_ERROR_PARAM)
    KL_NAME(PW_ERROR_GUEST_DISABLED)
    KL_NAME(PW_ERROR_OVERFLOW)
    KL_NAME(PW_ERROR_PASSWORD)
    KL_NAME(PW_ERROR_SAVE)
#undef KL_NAME
    default:
      return "PW_ERROR_UNKNOWN";
  }
}

}  // namespace kex::keyledger
