// Exports: server family (the DVR-aware variants and the DVR list, host
// information and recording-password functions the server uses).
#include <keyledger/keyledger.h>

#include "keyledger/api/frame.h"
#include "keyledger/api/query.h"
#include "keyledger/api/server_dvr_commands.h"
#include "keyledger/api/server_hosts.h"
#include "keyledger/api/server_privilege.h"
#include "keyledger/api/server_recording.h"
#include "keyledger/store/dvr_list.h"

namespace kl = kex::keyledger;

extern "C" {

KEYLEDGER_API KL_RESULT IsIDVaild_S(const char* id, int dvr) { return kl::ValidityQuery(id, dvr); }

KEYLEDGER_API KL_RESULT GetHint_S(KL_HINT_REQUEST* request, int dvr) { return kl::HintQuery(request, dvr, true); }

KEYLEDGER_API KL_RESULT GetPrivilegeEX_S_64(int layout, KL_PRIVILEGE_EX_RECORD* record, int dvr) {
  return kl::PrivilegeExQuery(layout, record, dvr);
}
KEYLEDGER_API KL_RESULT GetPrivilegeEX_S(KL_PRIVILEGE_EX_RECORD* record, int dvr) {
  return GetPrivilegeEX_S_64(0, record, dvr);
}
KEYLEDGER_API KL_RESULT GetPrivilegeEX_64(int layout, KL_PRIVILEGE_EX_RECORD* record) {
  return GetPrivilegeEX_S_64(layout, record, -1);
}
KEYLEDGER_API KL_RESULT GetPrivilegeEX(KL_PRIVILEGE_EX_RECORD* record) { return GetPrivilegeEX_S_64(0, record, -1); }

KEYLEDGER_API KL_RESULT ChangePassWD_S(int, KL_CHANGE_PASSWORD_REQUEST request, int dvr) {
  return kl::ChangePasswordForDvr(request, dvr);
}

KEYLEDGER_API int32_t GetDVRID_S(const char* name, int mode) {
  if (mode != 1 || name == nullptr) return -1;
  kl::Frame frame;
  if (!frame.ok()) return frame.result();
  int32_t number = -1;
  const kl::StoreResult read = frame.lib().butler().ReadStore(
      [&](const kl::StoreBlock&, const kl::StoreLists& lists) { number = kl::FindDvrNumber(lists, name); });
  return read == kl::StoreResult::kOk ? number : PW_ERROR_LOCK;
}

KEYLEDGER_API int32_t GetDVRClientNum(void) {
  kl::Frame frame;
  if (!frame.ok()) return frame.result();
  const int32_t count = frame.lib().butler().GetDvrCountInUse();
  return count < 0 ? PW_ERROR_LOCK : count;
}

KEYLEDGER_API KL_RESULT PassSendHostsInfo_S(int, const void* data, int length, int dvr, int kind) {
  return kl::StoreHostInfo(data, length, dvr, kind);
}

KEYLEDGER_API KL_RESULT PassGetHostsInfo_S(int, KL_HOST_REQUEST* request, uint8_t* digest) {
  return kl::HostPackageQuery(request, digest);
}

KEYLEDGER_API KL_RESULT PassUncoverAVIPassword_S(const void** package, int* length, uint32_t time1, uint32_t time2,
                                                 uint32_t time3, uint32_t time4, int dvr, int full_bitmaps) {
  const uint32_t last_build[4] = {time1, time2, time3, time4};
  return kl::MakeRecordingPackage(package, length, last_build, dvr, full_bitmaps != 0);
}

KEYLEDGER_API int PassGetVSPrivilege_S(void) { return IsRemoteServerOnLine(); }

KEYLEDGER_API KL_RESULT DVRClientFt(KL_DVR_COMMAND* command) { return kl::RunDvrCommand(command); }

KEYLEDGER_API KL_RESULT GetCamCombination_64(int page, int layout, void* masks, int* count) {
  return kl::CameraCombinations(page, layout, masks, count);
}
KEYLEDGER_API KL_RESULT GetCamCombination(int page, void* masks, int* count) {
  return GetCamCombination_64(page, 0, masks, count);
}

}  // extern "C"
