#include "gatekeep/directory/directory_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_util.h"
#include "platform/text.h"

namespace kex::gatekeep {
namespace {

constexpr std::size_t kHeaderSize = sizeof(DirectoryFileHeader);
constexpr std::size_t kAreaSize = sizeof(PASS_GRUOP_INFO);
constexpr std::size_t kClientSize = sizeof(PASS_CLIENT_INFO);
// Records read from the file per read call.
constexpr std::size_t kRecordsPerChunk = 256;

template <typename T>
std::span<std::uint8_t> BytesOf(T& value) {
  return {reinterpret_cast<std::uint8_t*>(&value), sizeof(T)};
}

// Reads `count` records of type Record starting at `offset` and offers each,
// deciphered, to `out` until it is full. The caller has checked that the
// records lie inside the file. False on a read or cipher error.
template <typename Record, typename Fix>
bool ReadRecords(std::ifstream& in, BoundCipher& cipher, uint64_t offset, uint64_t count,
                 KeyedRecords<Record>& out, Fix fix) {
  if (count == 0) return true;
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return false;
  std::vector<Record> chunk;
  while (count > 0 && !out.full()) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, kRecordsPerChunk));
    chunk.resize(n);
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(n * sizeof(Record)));
    if (!in) return false;
    // ECB deciphers each block on its own: a chunk at a time is the same as a
    // record at a time.
    if (!cipher.DecryptInPlace({reinterpret_cast<std::uint8_t*>(chunk.data()), n * sizeof(Record)}).ok()) {
      return false;
    }
    for (Record& rec : chunk) {
      if (out.full()) break;
      fix(rec);
      out.Offer(rec);
    }
    count -= n;
  }
  return true;
}

}  // namespace

Result<DirectoryFile> DirectoryFile::Create(const std::filesystem::path& folder, const CipherKeys& keys,
                                            mode_t file_mode, std::optional<gid_t> group) {
  Result<BoundCipher> cipher = keys.MakeDirectoryCipher();
  if (!cipher.ok()) return cipher.status();
  return DirectoryFile(folder / kDirectoryFileName, std::move(cipher).value(), file_mode, group);
}

DirectoryFile::DirectoryFile(std::filesystem::path path, BoundCipher cipher, mode_t file_mode,
                             std::optional<gid_t> group)
    : path_(std::move(path)), file_mode_(file_mode), group_(group), cipher_(std::move(cipher)) {}

DirectoryFile::DirectoryFile(DirectoryFile&& other) noexcept
    : path_(std::move(other.path_)),
      file_mode_(other.file_mode_),
      group_(other.group_),
      cipher_(std::move(other.cipher_)) {}

int64_t DirectoryFile::LoadDirectory(AreaTable& areas, ClientTable& clients) {
  std::lock_guard<std::mutex> lock(mu_);
  std::ifstream in(path_, std::ios::binary);
  if (!in.is_open()) return kLoadNoFile;

  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (!in || end < 0) return kLoadReadError;
  const uint64_t size = static_cast<uint64_t>(end);
  if (size == 0) return kLoadNoFile;
  if (size < kHeaderSize) return kLoadTooShort;

  DirectoryFileHeader header{};
  in.seekg(0);
  in.read(reinterpret_cast<char*>(&header), kHeaderSize);
  if (!in) return kLoadReadError;
  if (!cipher_.DecryptInPlace(BytesOf(header)).ok()) return kLoadReadError;
  if (!platform::text::EqualsIgnoreCase(platform::text::FieldView(header.signature), kDirectorySignature)) {
    return kLoadBadSignature;
  }
  if (header.version > kDirectoryVersion) return kLoadVersionTooNew;

  // Only whole records that lie inside the file are read.
  const uint64_t area_count = std::min<uint64_t>(header.areaCount, (size - kHeaderSize) / kAreaSize);
  KeyedRecords<PASS_GRUOP_INFO> new_areas(AreaTable::kMaxAreas);
  if (!ReadRecords(in, cipher_, kHeaderSize, area_count, new_areas, [](PASS_GRUOP_INFO&) {})) {
    return kLoadReadError;
  }
  // The file ends inside the area records: the client table stays as it is.
  const bool areas_whole = area_count == header.areaCount;

  KeyedRecords<PASS_CLIENT_INFO> new_clients(ClientTable::kMaxClients);
  if (areas_whole) {
    const uint64_t offset = kHeaderSize + area_count * kAreaSize;
    const uint64_t client_count = std::min<uint64_t>(header.clientCount, (size - offset) / kClientSize);
    if (!ReadRecords(in, cipher_, offset, client_count, new_clients,
                     [](PASS_CLIENT_INFO& rec) { rec.online = 0; })) {
      return kLoadReadError;
    }
  }

  areas.ReplaceAll(std::move(new_areas));
  if (areas_whole) clients.ReplaceAll(std::move(new_clients));
  return static_cast<int64_t>(size);
}

Status DirectoryFile::SaveDirectory(const AreaTable& areas, const ClientTable& clients) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string data;
  // A size hint only: the tables may change before their records are copied.
  data.reserve(kHeaderSize + (areas.size() + 16) * kAreaSize + (clients.size() + 16) * kClientSize);
  data.append(kHeaderSize, '\0');
  // Each table's lock is held only inside its own call, so the area lock is
  // released before the client lock is taken.
  const std::size_t area_count = areas.AppendRecords(data);
  const std::size_t client_count = clients.AppendRecords(data);

  DirectoryFileHeader header{};
  platform::text::CopyToField(header.signature, kDirectorySignature);
  header.version = kDirectoryVersion;
  header.areaCount = static_cast<uint32_t>(area_count);
  header.clientCount = static_cast<uint32_t>(client_count);
  std::memcpy(data.data(), &header, kHeaderSize);
  auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());

  // Every record is a whole number of cipher blocks, and ECB enciphers each
  // block on its own, so the whole buffer is enciphered in one call.
  Status s = cipher_.EncryptInPlace({bytes, data.size()});
  if (!s.ok()) return s;
  return platform::WriteFileAtomic(path_, data, file_mode_, group_);
}

}  // namespace kex::gatekeep
