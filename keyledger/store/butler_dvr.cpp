// CMyButler: the DVR list, host information and groups.
#include "keyledger/store/butler.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/store_lock.h"

namespace kex::keyledger {

uint16_t CMyButler::AddDvr(std::string_view name, int32_t* number) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  switch (::kex::keyledger::AddDvr(lists_, name, number)) {
    case AddDvrResult::kAdded:
      dirty_.store(true);
      return PW_ERROR_OK;
    case AddDvrResult::kNameInUse:
      return kDvrNameInUse;
    case AddDvrResult::kBadName:
      break;
  }
  return PW_ERROR_PARAM;
}

int32_t CMyButler::FindDvrNumber(std::string_view name) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return -1;
  return ::kex::keyledger::FindDvrNumber(lists_, name);
}

int32_t CMyButler::GetDvrCountInUse() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return -1;
  return static_cast<int32_t>(lists_.dvr_index.size());
}

uint16_t CMyButler::SetHostInfo(int position, std::span<const uint8_t> bytes) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  return ::kex::keyledger::SetHostInfo(lists_, position, bytes) ? PW_ERROR_OK : PW_ERROR_PARAM;
}

uint16_t CMyButler::GetHostInfo(int position, std::vector<uint8_t>* out) {
  if (out == nullptr) return PW_ERROR_PARAM;
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  std::optional<std::vector<uint8_t>> info = ::kex::keyledger::GetHostInfo(lists_, position);
  if (!info) return PW_ERROR_PARAM;
  *out = std::move(*info);
  return PW_ERROR_OK;
}

uint16_t CMyButler::ClearHostInfo(int position) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  return ::kex::keyledger::ClearHostInfo(lists_, position) ? PW_ERROR_OK : PW_ERROR_PARAM;
}

bool CMyButler::IsGroupMember(int32_t group, int32_t dvr) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return false;
  const DvrGroup* g = FindGroup(lists_, group);
  return g != nullptr && g->in_use && ::kex::keyledger::IsGroupMember(*g, dvr);
}

}  // namespace kex::keyledger

// --- The server's DVR list commands ------------------------------------------

namespace kex::keyledger {

uint16_t CMyButler::RemoveDvr(std::string_view name) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  if (!::kex::keyledger::RemoveDvr(*block_, lists_, name)) return PW_ERROR_NO_USER;
  dirty_.store(true);
  return PW_ERROR_OK;
}

uint16_t CMyButler::RenameDvr(std::string_view old_name, std::string_view new_name) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  switch (::kex::keyledger::RenameDvr(lists_, old_name, new_name)) {
    case RenameDvrResult::kRenamed:
      dirty_.store(true);
      return PW_ERROR_OK;
    case RenameDvrResult::kUnknown:
      return PW_ERROR_NO_USER;
    case RenameDvrResult::kBadName:
      break;
  }
  return PW_ERROR_PARAM;
}

uint16_t CMyButler::AnnounceDvr(std::string_view name) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  ::kex::keyledger::AnnounceDvr(lists_, announced_, name);
  return PW_ERROR_OK;
}

uint16_t CMyButler::SynchroniseDvrs() {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  ::kex::keyledger::SynchroniseDvrs(lists_, announced_);
  dirty_.store(true);
  return PW_ERROR_OK;
}

uint16_t CMyButler::DropHostInfo(std::string_view name) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return PW_ERROR_LOCK;
  if (const int position = FindDvrPosition(lists_, name); position >= 0) {
    (void)::kex::keyledger::ClearHostInfo(lists_, position);
  }
  return PW_ERROR_OK;
}

bool CMyButler::ReadStore(const std::function<void(const StoreBlock&, const StoreLists&)>& fn) {
  MutexHold hold(store_mutex());
  if (!hold.held() || block_ == nullptr) return false;
  fn(*block_, lists_);
  return true;
}

}  // namespace kex::keyledger
