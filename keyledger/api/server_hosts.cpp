#include "keyledger/api/server_hosts.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/crypto/md5.h"
#include "keyledger/api/checks.h"
#include "keyledger/api/frame.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/dvr_list.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

// The DVR list entries an account may use, in list order.
std::vector<const DvrEntry*> UsableEntries(const AccountRecord& record, const StoreLists& lists) {
  std::vector<const DvrEntry*> entries;
  const uint16_t mode = record.dvr_mode;
  const int32_t number = record.dvr_number;
  const DvrGroup* group = mode == kDvrModeGroup ? FindGroup(lists, number) : nullptr;
  if (mode == kDvrModeGroup && (group == nullptr || !group->in_use)) return entries;
  for (const DvrEntry& e : lists.dvrs) {
    if (!e.in_use) continue;
    const bool usable = mode == kDvrModeAll || (mode == kDvrModeOne && e.number == number) ||
                        (mode == kDvrModeGroup && IsGroupMember(*group, e.number));
    if (usable) entries.push_back(&e);
  }
  return entries;
}

void PutLe32(uint8_t* out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

uint16_t StoreHostInfo(const void* data, int length, int32_t dvr, int kind) {
  Frame frame;
  if (!frame.ok()) return frame.result();
  if (kind == 2 || kind == 4) return PW_ERROR_OK;
  if (kind != 1 || data == nullptr || length <= 0 || dvr < 0) return PW_ERROR_PARAM;
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<std::size_t>(length));
  return ToResultCode(frame.lib().butler().SetHostInfo(dvr, bytes));
}

uint16_t HostPackageQuery(KL_HOST_REQUEST* request, uint8_t* digest) {
  if (request == nullptr) return PW_ERROR_PARAM;
  if (request->mode != 1) return PW_ERROR_MODE;
  Frame frame;
  if (!frame.ok()) return frame.result();
  Library& lib = frame.lib();
  CMyButler& store = lib.butler();
  const std::string id(FieldView(request->id));
  if (CheckPassword(lib, id, FieldView(request->password)) != PW_ERROR_OK) return PW_ERROR_PASSWORD;
  if (store.CheckExpiry(id, lib.LocalNow())) return PW_ERROR_DISABLED;
  const int32_t index = store.FindAccount(id);
  if (store.MustChangePassword(index)) return PW_ERROR_MUST_CHANGE;

  const int64_t capacity = request->size;
  uint8_t* const out = static_cast<uint8_t*>(request->buffer);
  uint16_t result = PW_ERROR_OK;
  int64_t total = 0;
  bool found = false;
  const bool read = StoreResult::kOk == store.ReadStore([&](const StoreBlock& block, const StoreLists& lists) {
    // The account may have moved since it was found: check the slot again.
    if (index < 0 || index > LastIndex(block.header) ||
        !platform::text::EqualsIgnoreCase(IdOf(block.records[index]), id)) {
      return;
    }
    found = true;
    const std::vector<const DvrEntry*> entries = UsableEntries(block.records[index], lists);
    int64_t data_length = 0;
    for (const DvrEntry* e : entries) data_length += static_cast<int64_t>(e->host_info.size());
    // Each DVR is given 360 bytes; a larger stored entry still fits.
    const int64_t needed =
        std::max<int64_t>(static_cast<int64_t>(entries.size()) * kHostEntrySize, data_length) + kHostPackageExtra;
    if (out == nullptr || capacity < needed) {
      request->size = static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX));
      result = out == nullptr ? PW_ERROR_OK : kHostBufferTooSmall;
      return;
    }
    total = data_length + kHostPackageExtra;
    std::memset(out, 0, 32);
    PutLe32(out, static_cast<int32_t>(total));
    PutLe32(out + 4, static_cast<int32_t>(kHostPackageExtra));
    PutLe32(out + 8, 1);
    PutLe32(out + 12, static_cast<int32_t>(entries.size()));
    std::size_t at = 32;
    for (const DvrEntry* e : entries) {
      if (!e->host_info.empty()) std::memcpy(out + at, e->host_info.data(), e->host_info.size());
      at += e->host_info.size();
    }
    out[at] = 0;  // the package counts one byte past the host data
  });
  if (!read) return PW_ERROR_LOCK;
  if (!found) return PW_ERROR_DISABLED;
  if (total == 0) return result;

  request->size = static_cast<int32_t>(total);
  if (digest == nullptr) return PW_ERROR_OK;
  const Result<crypto::Md5Digest> md5 = crypto::Md5(std::span<const uint8_t>(out, static_cast<std::size_t>(total)));
  if (!md5.ok()) return PW_ERROR_PARAM;
  if (std::memcmp(md5->data(), digest, md5->size()) == 0) return kHostUnchanged;
  std::memcpy(digest, md5->data(), md5->size());
  return PW_ERROR_OK;
}

}  // namespace kex::keyledger
