// CMyButler: the DVR list, host information and groups.
#include "keyledger/store/butler.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/butler_hold.h"
#include "keyledger/store/store_lock.h"

namespace kex::keyledger {

StoreResult CMyButler::AddDvr(std::string_view name, int32_t* number) {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  switch (::kex::keyledger::AddDvr(lists_, name, number)) {
    case AddDvrResult::kAdded:
      return PublishLocked();
    case AddDvrResult::kNameInUse:
      return StoreResult::kNameInUse;
    case AddDvrResult::kBadName:
      break;
  }
  return StoreResult::kInvalidArgument;
}

int32_t CMyButler::FindDvrNumber(std::string_view name) {
  Hold hold(*this);
  if (!hold.ok()) return -1;
  return ::kex::keyledger::FindDvrNumber(lists_, name);
}

int32_t CMyButler::GetDvrCountInUse() {
  Hold hold(*this);
  if (!hold.ok()) return -1;
  return static_cast<int32_t>(lists_.dvr_index.size());
}

StoreResult CMyButler::SetHostInfo(int position, std::span<const uint8_t> bytes) {
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  return ::kex::keyledger::SetHostInfo(lists_, position, bytes) ? StoreResult::kOk : StoreResult::kInvalidArgument;
}

StoreResult CMyButler::GetHostInfo(int position, std::vector<uint8_t>* out) {
  if (out == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  std::optional<std::vector<uint8_t>> info = ::kex::keyledger::GetHostInfo(lists_, position);
  if (!info) return StoreResult::kInvalidArgument;
  *out = std::move(*info);
  return StoreResult::kOk;
}

StoreResult CMyButler::ClearHostInfo(int position) {
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  return ::kex::keyledger::ClearHostInfo(lists_, position) ? StoreResult::kOk : StoreResult::kInvalidArgument;
}

bool CMyButler::IsGroupMember(int32_t group, int32_t dvr) {
  Hold hold(*this);
  if (!hold.ok()) return false;
  const DvrGroup* g = FindGroup(lists_, group);
  return g != nullptr && g->in_use && ::kex::keyledger::IsGroupMember(*g, dvr);
}

}  // namespace kex::keyledger

// --- The server's DVR list commands ------------------------------------------

namespace kex::keyledger {

StoreResult CMyButler::RemoveDvr(std::string_view name) {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  if (!::kex::keyledger::RemoveDvr(*block_, lists_, name)) return StoreResult::kNotFound;
  return PublishLocked();
}

StoreResult CMyButler::RenameDvr(std::string_view old_name, std::string_view new_name) {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  switch (::kex::keyledger::RenameDvr(lists_, old_name, new_name)) {
    case RenameDvrResult::kRenamed:
      return PublishLocked();
    case RenameDvrResult::kUnknown:
      return StoreResult::kNotFound;
    case RenameDvrResult::kBadName:
      break;
  }
  return StoreResult::kInvalidArgument;
}

StoreResult CMyButler::AnnounceDvr(std::string_view name) {
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  ::kex::keyledger::AnnounceDvr(lists_, announced_, name);
  return StoreResult::kOk;
}

StoreResult CMyButler::SynchroniseDvrs() {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  ::kex::keyledger::SynchroniseDvrs(lists_, announced_);
  return PublishLocked();
}

StoreResult CMyButler::DropHostInfo(std::string_view name) {
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  if (const int position = FindDvrPosition(lists_, name); position >= 0) {
    (void)::kex::keyledger::ClearHostInfo(lists_, position);
  }
  return StoreResult::kOk;
}

StoreResult CMyButler::ReadStore(const std::function<void(const StoreBlock&, const StoreLists&)>& fn) {
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  fn(*block_, lists_);
  return StoreResult::kOk;
}

}  // namespace kex::keyledger
