// Exports: option confirmation (CheckOptionDlgEx_64 and its forms).
#include <keyledger/keyledger.h>

#include <cstring>
#include <optional>

#include "keyledger/api/library.h"
#include "keyledger/api/option_flow.h"
#include "keyledger/api/records.h"

namespace kex::keyledger {
namespace {

uint16_t CheckOptionCore(int app, int caller_kind, uint32_t option_bits, const char* text, int layout_arg,
                         void* record, int retries, KL_WINDOW parent, int option_a, int option_b) {
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout) return PW_ERROR_PARAM;
  OptionRequest request;
  request.app = app;
  request.caller_kind = caller_kind;
  request.bits = static_cast<uint16_t>(option_bits);  // a 16-bit option word
  request.text = text != nullptr ? text : "";
  request.retries = retries;
  request.parent = parent;
  request.option_a = option_a;
  request.option_b = option_b;

  Library& lib = Library::Get();
  if (lib.safe_mode()) {
    if (app != 1007) return PW_ERROR_SAFE_MODE;
    if (record != nullptr) {
      std::memset(record, 0, *layout == Layout::k64Cameras ? sizeof(KL_PRIVILEGE_RECORD_64)
                                                           : sizeof(KL_PRIVILEGE_RECORD_16));
    }
    return CheckOptionInSafeMode(lib, request);
  }
  if (!lib.initialized()) return PW_ERROR_LOCK;

  if (record == nullptr) return CheckOption(lib, request, nullptr);
  KL_PRIVILEGE_RECORD_64 r = ReadPrivilegeRecord(record, *layout);
  const uint16_t result = CheckOption(lib, request, &r);
  WritePrivilegeRecord(r, record, *layout);
  return result;
}

}  // namespace
}  // namespace kex::keyledger

namespace kl = kex::keyledger;

extern "C" {

KEYLEDGER_API KL_RESULT CheckOptionDlgEx_64(int app, int caller_kind, uint32_t option_bits, const char* text,
                                            int layout, void* record, int, int retries, KL_WINDOW parent,
                                            int option_a, int option_b, int) {
  return kl::CheckOptionCore(app, caller_kind, option_bits, text, layout, record, retries, parent, option_a,
                             option_b);
}

KEYLEDGER_API KL_RESULT CheckOptionDlg_64(int app, int caller_kind, uint32_t option_bits, int layout, void* record,
                                          int, int retries, KL_WINDOW parent, int option_a, int option_b, int) {
  return kl::CheckOptionCore(app, caller_kind, option_bits, nullptr, layout, record, retries, parent, option_a,
                             option_b);
}

KEYLEDGER_API KL_RESULT CheckOptionDlgEx(int app, int caller_kind, uint32_t option_bits, const char* text,
                                         void* record, int reserved1, int retries, KL_WINDOW parent, int option_a,
                                         int option_b, int reserved2) {
  return CheckOptionDlgEx_64(app, caller_kind, option_bits, text, 0, record, reserved1, retries, parent, option_a,
                             option_b, reserved2);
}

KEYLEDGER_API KL_RESULT CheckOptionDlg(int app, int caller_kind, uint32_t option_bits, void* record, int reserved1,
                                       int retries, KL_WINDOW parent, int option_a, int option_b, int reserved2) {
  return CheckOptionDlg_64(app, caller_kind, option_bits, 0, record, reserved1, retries, parent, option_a,
                           option_b, reserved2);
}

}  // extern "C"
