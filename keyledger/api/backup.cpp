#include "keyledger/api/backup.h"

#include <span>
#include <utility>

#include "common/crypto/random.h"
#include "keyledger/api/backup_container.h"
#include "keyledger/api/backup_payload.h"
#include "keyledger/store/image_convert.h"
#include "keyledger/store/payload_reader.h"
#include "keyledger/store/payload_writer.h"
#include "keyledger/store/upgrade.h"

namespace kex::keyledger {
namespace {

constexpr int kOk = 0;
constexpr int kNoData = 3;
constexpr int kTooSmall = 4;
constexpr int kDamaged = 5;  // also: the store lock failed (export), the save failed (import)
constexpr int kRegistryLock = 6;

// The image layout each content kind carries; nullopt for kinds that cannot
// be imported (0, and 1: images of storage version 6.1).
std::optional<StorageVersion> VersionOfKind(uint32_t kind) {
  switch (kind) {
    case kKindImage83: return StorageVersion::k83;
    case kKindImage80: return StorageVersion::k80;
    case 2: return StorageVersion::k71;
    default: return std::nullopt;
  }
}

}  // namespace

int BackupExportToBuffer(Library& lib, uint8_t* buffer, uint32_t* size) {
  if (size == nullptr) return kTooSmall;
  int result = kDamaged;
  const CMyButler::BackupAccess access =
      lib.butler().ReadForBackup([&](const StoreBlock& block, const StoreLists& lists, int32_t revision) {
        const std::optional<uint64_t> length = BackupPayloadSize(block, lists);
        const std::optional<uint32_t> n = length ? ContainerSize(*length) : std::nullopt;
        if (!n) return;  // kDamaged: the store cannot be sized
        if (buffer == nullptr || *size < *n) {
          *size = *n;
          result = kTooSmall;
          return;
        }
        Result<std::vector<uint8_t>> payload = BuildPayload(block, lists, revision, 0, kBackupPayloadFormat);
        if (!payload.ok() || payload->size() != *length) return;
        // The container is written over the caller's buffer, which takes
        // random bytes first: the mask, the mixing partners and the filler.
        const std::span<uint8_t> out(buffer, *n);
        if (!crypto::RandomBytes(out).ok()) return;
        if (!SealContainer(out, *payload, kKindImage83).ok()) return;
        *size = *n;
        result = kOk;
      });
  switch (access) {
    case CMyButler::BackupAccess::kDone: return result;
    case CMyButler::BackupAccess::kRegistryLockFailed: return kRegistryLock;
    default: return kDamaged;
  }
}

int BackupImportFromBuffer(Library& lib, const uint8_t* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return kNoData;
  // Everything is parsed and checked before the store is touched.
  Result<OpenedContainer> opened = OpenContainer(std::span<const uint8_t>(buffer, size));
  if (!opened.ok() || opened->version != kContainerVersion) return kDamaged;
  const std::optional<StorageVersion> version = VersionOfKind(opened->kind);
  if (!version) return kDamaged;
  Result<DecodedPayload> decoded = ParsePayload(*version, opened->payload);
  if (!decoded.ok()) return kDamaged;
  int32_t revision = decoded->revision;
  (void)UpgradeRevision(decoded->image, decoded->lists.profiles, &revision);
  switch (lib.butler().ReplaceStore(decoded->image, std::move(decoded->lists), revision)) {
    case CMyButler::BackupAccess::kDone: return kOk;
    case CMyButler::BackupAccess::kStoreLockFailed:
    case CMyButler::BackupAccess::kRegistryLockFailed:
    case CMyButler::BackupAccess::kUnavailable: return kRegistryLock;
    case CMyButler::BackupAccess::kSaveFailed: break;
  }
  return kDamaged;
}

}  // namespace kex::keyledger
