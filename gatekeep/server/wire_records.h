// The account-library records as they travel in frame payloads. The wire
// holds 32-bit pointer slots where the library's records hold native
// pointers, so the records are copied field by field between the two forms;
// the server's own buffers take the place of the pointers.
#pragma once

#include <keyledger/keyledger.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kex::gatekeep::server::wire {

#pragma pack(push, 1)
// The query record of commands 1032 and 1047 (208 bytes).
struct PrivilegeExRecord {
  char id[33];
  char password[33];
  uint16_t level;
  uint8_t disabled;
  uint8_t pad;
  uint16_t word134;
  uint8_t settings[128];
  int32_t count;
  uint32_t sets;  // pointer slot
};
static_assert(sizeof(PrivilegeExRecord) == 208 && offsetof(PrivilegeExRecord, count) == 200);

// The change-password record of command 1040 (180 bytes).
struct ChangePasswordRecord {
  uint32_t change_mask;
  char id[34];
  char old_password[34];
  char new_password[34];
  char new_hint[66];
  uint32_t parent;  // window handle slot
  uint8_t show_dialog;
  uint8_t option_a;
  uint8_t option_b;
  uint8_t pad;
};
static_assert(sizeof(ChangePasswordRecord) == 180 && offsetof(ChangePasswordRecord, parent) == 172);

// The hosts request of command 1042 (88 bytes).
struct HostRequest {
  int32_t mode;
  uint8_t unused[4];
  char id[36];
  char password[36];
  int32_t size;      // capacity in, size needed or written out
  uint32_t buffer;   // nonzero: the client wants the data
};
static_assert(sizeof(HostRequest) == 88 && offsetof(HostRequest, size) == 80);
#pragma pack(pop)

inline KL_PRIVILEGE_EX_RECORD ToNative(const PrivilegeExRecord& w, void* sets) {
  KL_PRIVILEGE_EX_RECORD n{};
  static_assert(offsetof(KL_PRIVILEGE_EX_RECORD, count) == offsetof(PrivilegeExRecord, count));
  std::memcpy(&n, &w, offsetof(PrivilegeExRecord, count));
  n.count = w.count;
  n.sets = sets;
  return n;
}

inline PrivilegeExRecord FromNative(const KL_PRIVILEGE_EX_RECORD& n) {
  PrivilegeExRecord w{};
  std::memcpy(&w, &n, offsetof(PrivilegeExRecord, count));
  w.count = n.count;
  w.sets = 0;
  return w;
}

// The dialog flag is cleared and no window is lent: no dialog may open on
// the server.
inline KL_CHANGE_PASSWORD_REQUEST ToNative(const ChangePasswordRecord& w) {
  KL_CHANGE_PASSWORD_REQUEST n{};
  static_assert(offsetof(KL_CHANGE_PASSWORD_REQUEST, parent) == offsetof(ChangePasswordRecord, parent));
  std::memcpy(&n, &w, offsetof(ChangePasswordRecord, parent));
  n.parent = 0;
  n.show_dialog = 0;
  n.option_a = w.option_a;
  n.option_b = w.option_b;
  return n;
}

inline KL_HOST_REQUEST ToNative(const HostRequest& w, void* buffer) {
  KL_HOST_REQUEST n{};
  static_assert(offsetof(KL_HOST_REQUEST, size) == offsetof(HostRequest, size));
  std::memcpy(&n, &w, offsetof(HostRequest, size));
  n.size = w.size;
  n.buffer = buffer;
  return n;
}

}  // namespace kex::gatekeep::server::wire
