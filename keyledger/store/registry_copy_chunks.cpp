#include "keyledger/store/registry_copy_chunks.h"

#include <cstring>

namespace kex::keyledger {
namespace {

constexpr std::size_t kMaxFurtherChunks = 0xFFFF;

void Trace(const TraceFn& trace, std::string_view way, std::string_view text) {
  if (trace) trace(std::string(way).append(text));
}

uint16_t ChunkCountField(std::string_view stored) {
  return static_cast<uint16_t>(static_cast<uint8_t>(stored[0]) | static_cast<uint8_t>(stored[1]) << 8);
}

// A copy whose chunk 0 exists but whose later chunk is missing is damaged,
// not absent: reporting NotFound would let the caller build a new store over it.
Status MissingChunkIsCorruption(const Status& s) {
  return s.IsNotFound() ? Status::Corruption("stored copy: " + s.message()) : s;
}

}  // namespace

Result<std::string> ReadStoredString(platform::Registry& registry, std::string_view key, StorageVersion version,
                                     int key_set, std::string_view way, const TraceFn& trace) {
  Result<std::string> name0 = ChunkValueName(version, key_set, 0);
  if (!name0.ok()) return name0.status();
  Result<std::pair<platform::ValueType, std::size_t>> info = registry.QueryValueInfo(key, *name0);
  if (!info.ok()) {
    if (!info.status().IsNotFound()) Trace(trace, way, " Load size from registry false");
    return info.status();
  }
  if (info->second == 0) {
    Trace(trace, way, " Load  registry zero size");
    return Status::Corruption("stored copy: chunk 0 is empty");
  }
  Result<std::string> first = registry.QueryBinary(key, *name0);
  if (!first.ok()) return first.status();
  std::string stored = std::move(first).value();
  if (stored.size() < 2) return Status::Corruption("stored copy: chunk 0 is too short");
  const std::size_t further = ChunkCountField(stored);
  if (further > 0 && stored.size() != kChunkSize) {
    return Status::Corruption("stored copy: chunk 0 holds " + std::to_string(stored.size()) + " bytes with " +
                              std::to_string(further) + " chunks after it");
  }
  if (stored.size() > kChunkSize) return Status::Corruption("stored copy: chunk 0 is larger than a chunk");

  if (further > 0) {
    Result<std::string> last_name = ChunkValueName(version, key_set, static_cast<int>(further));
    if (!last_name.ok()) return last_name.status();
    Result<std::pair<platform::ValueType, std::size_t>> last = registry.QueryValueInfo(key, *last_name);
    if (!last.ok()) {
      Trace(trace, way, " Load size1 from registry false");
      return MissingChunkIsCorruption(last.status());
    }
    if (last->second == 0 || last->second > kChunkSize) {
      Trace(trace, way, " Load size1 from registry false");
      return Status::Corruption("stored copy: the last chunk holds " + std::to_string(last->second) + " bytes");
    }
    stored.reserve(kChunkSize * further + last->second);
    for (std::size_t k = 1; k <= further; ++k) {
      Result<std::string> name = ChunkValueName(version, key_set, static_cast<int>(k));
      if (!name.ok()) return name.status();
      Result<std::string> chunk = registry.QueryBinary(key, *name);
      const std::size_t expected = k == further ? last->second : kChunkSize;
      if (!chunk.ok() || chunk->size() != expected) {
        Trace(trace, way, " Load data1 from registry false");
        if (!chunk.ok()) return MissingChunkIsCorruption(chunk.status());
        return Status::Corruption("stored copy: chunk " + std::to_string(k) + " holds " +
                                  std::to_string(chunk->size()) + " bytes, not " + std::to_string(expected));
      }
      stored += *chunk;
    }
  }
  if (stored.size() < kStoredOverhead) return Status::Corruption("stored copy is shorter than its fixed fields");
  return stored;
}

std::size_t StoredPayloadOffset() { return kCiphertextOffset; }

Status SealPayloadInPlace(KeySetCipher& cipher, std::vector<uint8_t>& buffer, SealFailure* failure) {
  *failure = SealFailure::kNone;
  if (buffer.size() < kCiphertextOffset) return Status::InvalidArgument("no room for the stored copy's fields");
  const std::size_t payload_size = buffer.size() - kCiphertextOffset;
  uint8_t blob[kKeyBlobSize] = {};
  if (!cipher.NewSessionKey(blob, true)) {
    *failure = SealFailure::kSessionKey;
    return Status::IoError("no new session key");
  }
  std::size_t cipher_len = payload_size;
  if (!cipher.Encrypt(nullptr, &cipher_len, 0) || cipher_len < payload_size) {
    *failure = SealFailure::kCipherSize;
    return Status::IoError("the cipher cannot size the payload");
  }
  const std::size_t total = kStoredOverhead + cipher_len;
  if ((total - 1) / kChunkSize > kMaxFurtherChunks) {
    *failure = SealFailure::kTooLarge;
    return Status::InvalidArgument("the copy is too large for its chunk count");
  }
  buffer.resize(total, 0);
  uint8_t* data = buffer.data();
  std::memcpy(data + kKeyBlobOffset, blob, kKeyBlobSize);
  std::size_t length = payload_size;
  if (!cipher.Encrypt(data + kCiphertextOffset, &length, cipher_len) || length > cipher_len) {
    *failure = SealFailure::kEncrypt;
    return Status::IoError("the cipher refused the payload");
  }
  buffer.resize(kStoredOverhead + length);
  std::memset(buffer.data() + buffer.size() - 2, 0, 2);
  const std::size_t further = (buffer.size() - 1) / kChunkSize;
  buffer[0] = static_cast<uint8_t>(further);
  buffer[1] = static_cast<uint8_t>(further >> 8);
  return Status::Ok();
}

Result<std::string> SealPayload(KeySetCipher& cipher, std::span<const uint8_t> payload, SealFailure* failure) {
  std::vector<uint8_t> buffer(kCiphertextOffset + payload.size());
  if (!payload.empty()) std::memcpy(buffer.data() + kCiphertextOffset, payload.data(), payload.size());
  KEX_RETURN_IF_ERROR(SealPayloadInPlace(cipher, buffer, failure));
  return std::string(buffer.begin(), buffer.end());
}

Result<std::vector<uint8_t>> OpenStoredString(KeySetCipher& cipher, std::string_view stored) {
  if (stored.size() < kStoredOverhead) return Status::Corruption("stored copy is shorter than its fixed fields");
  uint8_t blob[kKeyBlobSize];
  std::memcpy(blob, stored.data() + kKeyBlobOffset, kKeyBlobSize);
  if (!cipher.ImportSessionKey(blob)) return Status::Corruption("the session key of the stored copy was refused");
  std::vector<uint8_t> data(stored.begin() + kCiphertextOffset, stored.end() - 2);
  std::size_t length = data.size();
  if (!cipher.Decrypt(data.data(), &length) || length > data.size()) {
    return Status::Corruption("the stored copy cannot be deciphered");
  }
  data.resize(length);
  return data;
}

Status WriteStoredString(platform::Registry& registry, std::string_view key, StorageVersion version, int key_set,
                         std::string_view stored, const std::function<void(int chunk)>& after_chunk) {
  if (stored.size() < 2) return Status::InvalidArgument("stored copy is too short");
  const std::size_t further = (stored.size() - 1) / kChunkSize;
  if (further != ChunkCountField(stored)) return Status::InvalidArgument("stored copy has a wrong chunk count");
  Result<platform::Registry::Transaction> txn = registry.Begin();
  if (!txn.ok()) return txn.status();
  Result<std::vector<std::string>> existing = registry.ValueNames(key);
  if (!existing.ok()) return existing.status();
  for (std::size_t k = 0; k <= further; ++k) {
    Result<std::string> name = ChunkValueName(version, key_set, static_cast<int>(k));
    if (!name.ok()) return name.status();
    const Status removed = registry.DeleteValue(key, *name);
    if (!removed.ok() && !removed.IsNotFound()) return removed;
    KEX_RETURN_IF_ERROR(registry.SetBinary(key, *name, stored.substr(k * kChunkSize, kChunkSize)));
    if (after_chunk) after_chunk(static_cast<int>(k));
  }
  for (const std::string& name : *existing) {
    const std::optional<int> chunk = ParseChunkNumber(name, version, key_set);
    if (chunk && static_cast<std::size_t>(*chunk) > further) KEX_RETURN_IF_ERROR(registry.DeleteValue(key, name));
  }
  return txn->Commit();
}

}  // namespace kex::keyledger
