#include "keyledger/api/records.h"

#include <cstring>

namespace kex::keyledger {

std::optional<Layout> ToLayout(int layout) {
  if (layout == 0) return Layout::k16Cameras;
  if (layout == 1) return Layout::k64Cameras;
  return std::nullopt;
}

KL_PRIVILEGE_RECORD_64 WidenPrivilege(const KL_PRIVILEGE_RECORD_16& r) {
  KL_PRIVILEGE_RECORD_64 out{};
  std::memcpy(out.id, r.id, sizeof out.id);
  std::memcpy(out.password, r.password, sizeof out.password);
  out.privilege.camera_mask = r.camera_mask;
  out.privilege.fn = r.fn;
  out.privilege.audio_mask = r.audio_mask;
  out.privilege.fn2 = r.fn2;
  out.word134 = r.word134;
  std::memcpy(out.settings, r.settings, sizeof out.settings);
  return out;
}

KL_PRIVILEGE_RECORD_16 NarrowPrivilege(const KL_PRIVILEGE_RECORD_64& r) {
  KL_PRIVILEGE_RECORD_16 out{};
  std::memcpy(out.id, r.id, sizeof out.id);
  std::memcpy(out.password, r.password, sizeof out.password);
  out.camera_mask = static_cast<uint16_t>(r.privilege.camera_mask);
  out.fn = r.privilege.fn;
  out.audio_mask = static_cast<uint16_t>(r.privilege.audio_mask);
  out.fn2 = r.privilege.fn2;
  out.word134 = r.word134;
  std::memcpy(out.settings, r.settings, sizeof out.settings);
  return out;
}

KL_GUEST_RECORD_64 WidenGuest(const KL_GUEST_RECORD_16& r) {
  KL_GUEST_RECORD_64 out{};
  std::memcpy(out.password, r.password, sizeof out.password);
  out.privilege.camera_mask = r.camera_mask;
  out.privilege.fn = r.fn;
  out.privilege.audio_mask = r.audio_mask;
  out.privilege.fn2 = r.fn2;
  out.word134 = r.word134;
  std::memcpy(out.settings, r.settings, sizeof out.settings);
  return out;
}

KL_GUEST_RECORD_16 NarrowGuest(const KL_GUEST_RECORD_64& r) {
  KL_GUEST_RECORD_16 out{};
  std::memcpy(out.password, r.password, sizeof out.password);
  out.camera_mask = static_cast<uint16_t>(r.privilege.camera_mask);
  out.fn = r.privilege.fn;
  out.audio_mask = static_cast<uint16_t>(r.privilege.audio_mask);
  out.fn2 = r.privilege.fn2;
  out.word134 = r.word134;
  std::memcpy(out.settings, r.settings, sizeof out.settings);
  return out;
}

KL_PRIVILEGE_RECORD_64 ReadPrivilegeRecord(const void* record, Layout layout) {
  if (layout == Layout::k64Cameras) {
    KL_PRIVILEGE_RECORD_64 r;
    std::memcpy(&r, record, sizeof r);
    return r;
  }
  KL_PRIVILEGE_RECORD_16 r;
  std::memcpy(&r, record, sizeof r);
  return WidenPrivilege(r);
}

void WritePrivilegeRecord(const KL_PRIVILEGE_RECORD_64& r, void* record, Layout layout) {
  if (layout == Layout::k64Cameras) {
    std::memcpy(record, &r, sizeof r);
    return;
  }
  const KL_PRIVILEGE_RECORD_16 narrow = NarrowPrivilege(r);
  std::memcpy(record, &narrow, sizeof narrow);
}

KL_GUEST_RECORD_64 ReadGuestRecord(const void* record, Layout layout) {
  if (layout == Layout::k64Cameras) {
    KL_GUEST_RECORD_64 r;
    std::memcpy(&r, record, sizeof r);
    return r;
  }
  KL_GUEST_RECORD_16 r;
  std::memcpy(&r, record, sizeof r);
  return WidenGuest(r);
}

void WriteGuestRecord(const KL_GUEST_RECORD_64& r, void* record, Layout layout) {
  if (layout == Layout::k64Cameras) {
    std::memcpy(record, &r, sizeof r);
    return;
  }
  const KL_GUEST_RECORD_16 narrow = NarrowGuest(r);
  std::memcpy(record, &narrow, sizeof narrow);
}

}  // namespace kex::keyledger
