#include "keyledger/store/registry_copy.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "common/keyset/key_set_choice.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/payload_reader.h"
#include "keyledger/store/payload_writer.h"
#include "keyledger/store/reconcile.h"
#include "keyledger/store/registry_copy_chunks.h"
#include "keyledger/store/templates.h"
#include "keyledger/store/upgrade.h"
#include "keyledger/store/value_names.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

constexpr int kLastKeySet = kFrenchKeySet;
constexpr uint16_t kOptionBit0 = 1u << 0;

void Trace(const RegistryCopyContext& ctx, std::string_view text) {
  if (ctx.trace) ctx.trace(text);
}

std::string WithNumber(std::string_view head, int n, std::string_view tail = "") {
  return std::string(head) + std::to_string(n) + std::string(tail);
}

std::string_view DataKey(const RegistryCopyContext& ctx) {
  return ctx.directory_mode ? kDirectoryDataKey : kLocalDataKey;
}

bool IsEightX(StorageVersion v) { return v == StorageVersion::k83 || v == StorageVersion::k80; }

// "8030 Way" for both 8.x versions, "71 Way" for 7.1.
std::string_view WayOf(StorageVersion v) { return IsEightX(v) ? "8030 Way" : "71 Way"; }
std::string_view ReadFailedText(StorageVersion v) {
  return IsEightX(v) ? "MyRegRead_8030 false" : "MyRegRead_71 false";
}

Status CheckContext(const RegistryCopyContext& ctx) {
  if (ctx.registry == nullptr || ctx.cipher == nullptr || ctx.block == nullptr || ctx.lists == nullptr) {
    return Status::InvalidArgument("registry copy: the context lacks the registry, cipher, block or lists");
  }
  return Status::Ok();
}

// Read steps 1-4 and the parse: the decoded copy of `version`.
Result<DecodedPayload> ReadVersion(RegistryCopyContext& ctx, const std::vector<std::string>& names,
                                   StorageVersion version) {
  const std::string way(WayOf(version));
  const int key_set = ChooseKeySetForVersion(names, VersionText(version));
  Trace(ctx, WithNumber(way + " Try to use KeySetNum=", key_set, " "));
  if (ctx.cipher->SelectKeySet(key_set) != key_set) {
    Trace(ctx, WithNumber(way + " Try to use KeySetNum=", key_set, " False"));
    return Status::Unsupported("key set " + std::to_string(key_set) + " cannot be used");
  }
  ctx.key_set = key_set;
  // A failure names the stored values (and the key that opens them).
  const Result<std::string> first = ChunkValueName(version, key_set, 0);
  const std::string values = "value " + (first.ok() ? *first : std::string("?")) + " and its further chunks: ";
  Result<std::string> stored = ReadStoredString(*ctx.registry, DataKey(ctx), version, key_set, way, ctx.trace);
  if (!stored.ok()) {
    if (stored.status().IsNotFound()) return stored.status();
    return Status::Corruption(values + stored.status().ToString());
  }
  Trace(ctx, "   PlugInDataKey Start");
  Result<std::vector<uint8_t>> plain = OpenStoredString(*ctx.cipher, *stored);
  if (!plain.ok()) {
    Trace(ctx, way + " Decrypto Data false");
    const std::string key = ctx.cipher->KeyLocation();
    return Status::Corruption(values + plain.status().message() +
                              (key.empty() ? "" : " (key container " + key + ")"));
  }
  Result<DecodedPayload> parsed = ParsePayload(version, *plain);
  if (!parsed.ok()) return Status::Corruption(values + parsed.status().ToString());
  return parsed;
}

// Index of the accounts by ID under the store's comparison rule.
class AccountIndex {
 public:
  explicit AccountIndex(const StoreBlock& block) : case_sensitive_(OptionWord(block) & kOptionCaseSensitive) {
    const int32_t last = std::min(block.header.last_index, kMaxLastIndex);
    for (int32_t i = 0; i <= last; ++i) {
      levels_.emplace(Key(FieldView(block.records[i].id)), block.records[i].level);
    }
  }
  const uint16_t* Level(std::string_view id) const {
    const auto it = levels_.find(Key(id));
    return it == levels_.end() ? nullptr : &it->second;
  }

 private:
  std::string Key(std::string_view id) const {
    return case_sensitive_ ? std::string(id) : platform::text::ToUpper(id);
  }
  bool case_sensitive_;
  std::unordered_map<std::string, uint16_t> levels_;  // first record of an ID wins
};

std::vector<EmailEntry> RebuildEmails(const std::vector<EmailEntry>& stored, const StoreBlock& block) {
  const AccountIndex accounts(block);
  std::vector<EmailEntry> out;
  for (const EmailEntry& entry : stored) {
    if (FieldView(entry.text).empty()) continue;
    EmailEntry copy = entry;
    if (const uint16_t* level = accounts.Level(FieldView(entry.id))) copy.level = *level;
    out.push_back(copy);
  }
  return out;
}

int CountSupervisors(const StoreBlock& block) {
  int count = 0;
  const int32_t last = std::min(block.header.last_index, kMaxLastIndex);
  for (int32_t i = 0; i <= last; ++i) count += block.records[i].level == kLevelSupervisor ? 1 : 0;
  return count;
}

// Read steps 5-7 on data that parsed whole.
void Commit(RegistryCopyContext& ctx, DecodedPayload& decoded, LoadOutcome& outcome) {
  StoreBlock& block = *ctx.block;
  StoreLists& lists = *ctx.lists;
  if (ctx.block_created) CopyImageToBlock(decoded.image, block);
  lists.emails = RebuildEmails(decoded.lists.emails, block);
  lists.profiles = std::move(decoded.lists.profiles);
  lists.digest = decoded.lists.digest;
  // The DVR list and groups are reloaded by every process: one that attached
  // to an existing block would otherwise save empty lists over the stored ones.
  lists.dvrs = std::move(decoded.lists.dvrs);
  lists.groups = std::move(decoded.lists.groups);
  RebuildDvrIndex(lists);
  if (!ctx.block_created) return;

  ReconcileProfiles(block, lists);
  if (ctx.directory_mode) {
    outcome.directory_sync_pending = true;
    if (CountSupervisors(block) <= 1) SetOptionWord(block, OptionWord(block) & ~kOptionBit0);
  }
}

const char* SealFailureText(SealFailure f) {
  switch (f) {
    case SealFailure::kSessionKey: return "   Get a new CryptoKey false";
    case SealFailure::kCipherSize: return "   Get Crypto size false";
    default: return "   Try to EnCode Data false";
  }
}

}  // namespace

Result<LoadOutcome> LoadRegistryCopy(RegistryCopyContext& ctx) {
  KEX_RETURN_IF_ERROR(CheckContext(ctx));
  Result<std::vector<std::string>> names = ctx.registry->ValueNames(DataKey(ctx));
  if (!names.ok() && !names.status().IsNotFound()) {
    Trace(ctx, " Read pass data Get MainKey false");
    return names.status();
  }
  // A missing data key holds no copy, like an empty one.
  const std::vector<std::string> value_names = names.ok() ? std::move(names).value() : std::vector<std::string>{};

  const StorageVersion version = DetectStoredVersion(value_names);
  if (version == StorageVersion::k61) {
    Trace(ctx, "MyRegRead_61 false");
    return Status::Unsupported("the stored copy is version 6.1, which cannot be converted");
  }
  if (version == StorageVersion::k52) {
    Trace(ctx, "MyRegRead_52 false");
    if (HasVersion(value_names, StorageVersion::k52)) {
      return Status::Unsupported("the stored copy is version 5.2, which cannot be converted");
    }
    return Status::NotFound("the data key holds no stored copy");
  }

  Result<DecodedPayload> decoded = ReadVersion(ctx, value_names, version);
  if (!decoded.ok()) {
    if (decoded.status().IsNotFound()) Trace(ctx, std::string(WayOf(version)) + " Load size from registry false");
    Trace(ctx, ReadFailedText(version));
    return decoded.status();
  }

  LoadOutcome outcome;
  outcome.version = std::string(VersionText(version));
  outcome.revision = decoded->revision;
  outcome.upgraded = UpgradeRevision(decoded->image, decoded->lists.profiles, &outcome.revision);
  Commit(ctx, *decoded, outcome);
  Trace(ctx, "   Load data success");
  if (outcome.upgraded || version == StorageVersion::k71) {
    outcome.saved = SaveRegistryCopy(ctx, outcome.revision).ok();
  }
  return outcome;
}

namespace {

Status OpenDataKey(const RegistryCopyContext& ctx) {
  if (Result<bool> created = ctx.registry->CreateKey(DataKey(ctx)); !created.ok()) {
    Trace(ctx, "   OpenRegKey false");
    return created.status();
  }
  return Status::Ok();
}

// Seals `payload` (built with the stored payload's head room) with key set
// ctx.key_set, moving on to the next one (up to 6) when the cipher fails,
// and writes it. `remake` gives the payload again after a cipher enciphered
// part of it and failed.
Status SealAndWrite(RegistryCopyContext& ctx, std::vector<uint8_t> payload,
                    const std::function<Result<std::vector<uint8_t>>()>& remake) {
  Status last_failure = Status::IoError("no key set could encipher the stored copy");
  for (int key_set = ctx.key_set; key_set <= kLastKeySet; ++key_set) {
    const bool last = key_set == kLastKeySet;
    Trace(ctx, WithNumber("   Try To Use KeysetNum=", key_set));
    if (ctx.cipher->SelectKeySet(key_set) != key_set) {
      if (last) Trace(ctx, "   Get a new CryptoKey false");
      continue;
    }
    SealFailure failure = SealFailure::kNone;
    const Status sealed = SealPayloadInPlace(*ctx.cipher, payload, &failure);
    if (!sealed.ok()) {
      if (failure == SealFailure::kTooLarge) return sealed;
      if (last) Trace(ctx, SealFailureText(failure));
      last_failure = sealed;
      if (failure == SealFailure::kEncrypt) {
        // The payload was enciphered in part: make it again for the next key set.
        Result<std::vector<uint8_t>> again = remake();
        if (!again.ok()) return again.status();
        payload = std::move(again).value();
      }
      continue;
    }
    const std::string_view stored(reinterpret_cast<const char*>(payload.data()), payload.size());
    const Status written = WriteStoredString(*ctx.registry, DataKey(ctx), StorageVersion::k83, key_set, stored);
    if (!written.ok()) {
      Trace(ctx, "   Write to registry false");
      return written;
    }
    Trace(ctx, "   Write to registry Success");
    ctx.key_set = key_set;
    return Status::Ok();
  }
  return last_failure;
}

Status CheckKeySet(const RegistryCopyContext& ctx) {
  if (ctx.key_set < 0 || ctx.key_set > kLastKeySet) {
    return Status::InvalidArgument("key set " + std::to_string(ctx.key_set) + " is outside 0-6");
  }
  return Status::Ok();
}

}  // namespace

Status SaveRegistryCopy(RegistryCopyContext& ctx, int revision) {
  KEX_RETURN_IF_ERROR(CheckContext(ctx));
  KEX_RETURN_IF_ERROR(CheckKeySet(ctx));
  KEX_RETURN_IF_ERROR(OpenDataKey(ctx));
  const auto build = [&] { return BuildPayload(*ctx.block, *ctx.lists, revision, StoredPayloadOffset()); };
  Result<std::vector<uint8_t>> payload = build();
  if (!payload.ok()) return payload.status();
  return SealAndWrite(ctx, std::move(payload).value(), build);
}

Result<PreparedCopy> PrepareRegistryCopy(const RegistryCopyContext& ctx, int revision) {
  KEX_RETURN_IF_ERROR(CheckContext(ctx));
  KEX_RETURN_IF_ERROR(CheckKeySet(ctx));
  Result<std::vector<uint8_t>> payload = BuildPayload(*ctx.block, *ctx.lists, revision, StoredPayloadOffset());
  if (!payload.ok()) return payload.status();
  return PreparedCopy{std::move(payload).value()};
}

Status WritePreparedCopy(RegistryCopyContext& ctx, const PreparedCopy& copy) {
  if (ctx.registry == nullptr || ctx.cipher == nullptr) {
    return Status::InvalidArgument("registry copy: the context lacks the registry or cipher");
  }
  KEX_RETURN_IF_ERROR(CheckKeySet(ctx));
  KEX_RETURN_IF_ERROR(OpenDataKey(ctx));
  // Sealing works in place: on a copy, so that a cipher failing half-way
  // leaves the payload to try the next key set with.
  return SealAndWrite(ctx, copy.payload, [&]() -> Result<std::vector<uint8_t>> { return copy.payload; });
}

}  // namespace kex::keyledger
