/*
 * Stores binary registry values of any length as either one value or numbered chunks of at most
 * kSplitChunkSize bytes, and reads them back against a length the caller already knows. A write
 * first sets the new value or chunks, then enumerates the key's value names and deletes the plain
 * value or higher-numbered chunks that an earlier write of another length left behind. A read
 * tries the whole value at the exact expected size, then the chunks, whose sizes it derives from
 * that same length. NotFound signals "absent", and every other registry failure is passed through
 * unchanged.
 */
#include "keyledger/directory/split_values.h"

#include <charconv>
#include <optional>

#include "platform/text.h"

namespace kex::keyledger::directory {
namespace {

// The chunk number of `value_name` when it is "<name>-<number>" (names
// compare without regard to case, as the registry's do).
std::optional<int> ChunkNumberOf(std::string_view value_name, std::string_view name) {
  // At least one character must follow the dash. For name "GM", "GM-" is rejected and "GM-1" is
  // accepted.
  if (value_name.size() <= name.size() + 1 || value_name[name.size()] != '-') return std::nullopt;
  if (!platform::text::EqualsIgnoreCase(value_name.substr(0, name.size()), name)) return std::nullopt;
  const std::string_view digits = value_name.substr(name.size() + 1);
  int number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Trailing characters, numbers below 1 (including "-1" after the dash) and numbers out of range
  // for int are rejected. from_chars accepts leading zeros, so "GM-01" counts as chunk 1.
  if (ec != std::errc() || end != digits.data() + digits.size() || number < 1) return std::nullopt;
  return number;
}

// A value that is already missing is not an error for a removal.
Status DeleteIfPresent(platform::Registry& registry, std::string_view key, std::string_view name) {
  const Status s = registry.DeleteValue(key, name);
  return s.IsNotFound() ? Status::Ok() : s;
}

// Deletes the chunks of `name` numbered above `keep` and, when `drop_whole`,
// the plain value.
Status DeleteLeftovers(platform::Registry& registry, std::string_view key, std::string_view name, int keep,
                       bool drop_whole) {
  // All names are listed, so chunks left by any earlier write are found, whatever their count.
  Result<std::vector<std::string>> names = registry.ValueNames(key);
  if (!names.ok()) return names.status();
  for (const std::string& value_name : *names) {
    const std::optional<int> number = ChunkNumberOf(value_name, name);
    if (number && *number > keep) KEX_RETURN_IF_ERROR(registry.DeleteValue(key, value_name));
  }
  return drop_whole ? DeleteIfPresent(registry, key, name) : Status::Ok();
}

Status Absent(std::string_view name, const std::string& why) {
  return Status::NotFound("value " + std::string(name) + " treated as absent: " + why);
}

// The binary value `name` when it exists with exactly `size` bytes.
Result<std::string> ReadExact(platform::Registry& registry, std::string_view key, const std::string& name,
                              std::size_t size) {
  // The type and size are checked before the data is read, so a value of the wrong length is never
  // fetched.
  Result<std::pair<platform::ValueType, std::size_t>> info = registry.QueryValueInfo(key, name);
  if (!info.ok()) return info.status().IsNotFound() ? Absent(name, "it is missing") : info.status();
  if (info->first != platform::ValueType::kBinary) return Absent(name, "it is not binary");
  if (info->second != size) {
    return Absent(name, "it holds " + std::to_string(info->second) + " bytes, not " + std::to_string(size));
  }
  Result<std::string> data = registry.QueryBinary(key, name);
  if (!data.ok()) return data.status().IsNotFound() ? Absent(name, "it is missing") : data.status();
  // Another process may rewrite the value between the info query and the read, so the size is
  // checked again.
  if (data->size() != size) return Absent(name, "it changed size while read");
  return data;
}

}  // namespace

std::string SplitChunkName(std::string_view name, int number) {
  return std::string(name) + "-" + std::to_string(number);
}

Status WriteSplitValue(platform::Registry& registry, const platform::Registry::Transaction& /*txn*/,
                       std::string_view key, std::string_view name, std::string_view bytes) {
  // A short value is stored whole, and keep = 0 deletes every chunk left from a longer earlier
  // write.
  if (bytes.size() <= kSplitChunkSize) {
    KEX_RETURN_IF_ERROR(registry.SetBinary(key, name, bytes));
    return DeleteLeftovers(registry, key, name, 0, false);
  }
  int number = 0;
  // Example: 16031 bytes are written as "-1" (16000 bytes) and "-2" (31 bytes). Then keep = 2
  // removes "-3" onward and the plain value.
  for (std::size_t at = 0; at < bytes.size(); at += kSplitChunkSize) {
    KEX_RETURN_IF_ERROR(registry.SetBinary(key, SplitChunkName(name, ++number), bytes.substr(at, kSplitChunkSize)));
  }
  return DeleteLeftovers(registry, key, name, number, true);
}

Status WriteSplitValue(platform::Registry& registry, std::string_view key, std::string_view name,
                       std::string_view bytes) {
  // Commit runs only after the whole write and its cleanup have succeeded.
  Result<platform::Registry::Transaction> txn = registry.Begin();
  if (!txn.ok()) return txn.status();
  KEX_RETURN_IF_ERROR(WriteSplitValue(registry, *txn, key, name, bytes));
  return txn->Commit();
}

Status DeleteSplitValue(platform::Registry& registry, const platform::Registry::Transaction& /*txn*/,
                        std::string_view key, std::string_view name) {
  return DeleteLeftovers(registry, key, name, 0, true);
}

Result<std::string> ReadSplitValue(platform::Registry& registry, std::string_view key, std::string_view name,
                                   std::size_t expected_size) {
  Result<std::string> whole = ReadExact(registry, key, std::string(name), expected_size);
  // A value that was read, or a failure other than NotFound (such as Busy), is returned as it is,
  // without trying the chunks.
  if (whole.ok() || !whole.status().IsNotFound()) return whole;
  if (expected_size <= kSplitChunkSize) return whole;  // never split: the whole value is all there is

  // This is a ceiling division. 16031 bytes gives 2 chunks, the last one holding 16031 - 16000 =
  // 31 bytes.
  const std::size_t chunks = (expected_size + kSplitChunkSize - 1) / kSplitChunkSize;
  std::string joined;
  joined.reserve(expected_size);
  for (std::size_t k = 1; k <= chunks; ++k) {
    const std::size_t size = k < chunks ? kSplitChunkSize : expected_size - (chunks - 1) * kSplitChunkSize;
    Result<std::string> chunk = ReadExact(registry, key, SplitChunkName(name, static_cast<int>(k)), size);
    if (!chunk.ok()) {
      if (!chunk.status().IsNotFound()) return chunk.status();
      // The message gives both reasons, why the whole value and why the chunk did not fit.
      return Absent(name, "not whole (" + whole.status().message() + ") nor in chunks (" +
                              chunk.status().message() + ")");
    }
    joined += *chunk;
  }
  return joined;
}

}  // namespace kex::keyledger::directory
