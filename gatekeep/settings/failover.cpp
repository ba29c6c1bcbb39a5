#include "gatekeep/settings/failover.h"

#include <cstring>
#include <optional>

#include "gatekeep/settings/record_cipher.h"
#include "gatekeep/settings/server_settings.h"
#include "platform/text.h"

namespace kex::gatekeep {

namespace {

template <std::size_t N>
bool FitsField(const std::string& s) {
  return s.size() < N;
}

template <std::size_t N>
void PutText(char (&field)[N], const std::string& s) {
  std::memset(field, 0, N);
  std::memcpy(field, s.data(), s.size());
}

template <std::size_t N>
std::optional<std::string> GetText(const char (&field)[N]) {
  const void* nul = std::memchr(field, '\0', N);
  if (nul == nullptr) return std::nullopt;
  return std::string(field, static_cast<const char*>(nul) - field);
}

// The entry a stored value holds, or the reason it is ignored.
Result<FailoverEntry> DecodeValue(std::string bytes, BoundCipher& cipher,
                                  const std::string& name) {
  if (bytes.size() != sizeof(FailoverRecord)) {
    return Status::Corruption(name + " is " + std::to_string(bytes.size()) +
                              " bytes long, expected 384");
  }
  FailoverRecord rec;
  std::memcpy(&rec, bytes.data(), sizeof(rec));
  KEX_RETURN_IF_ERROR(
      DecipherRecord(cipher, {reinterpret_cast<std::uint8_t*>(&rec), sizeof(rec)}));
  if (rec.version < kMinFailoverRecordVersion) {
    return Status::Corruption(name + " has version " + std::to_string(rec.version) +
                              ", below 8100");
  }
  auto id = GetText(rec.authorized_id);
  auto pw = GetText(rec.authorized_password);
  auto address = GetText(rec.address);
  if (!id || !pw || !address) return Status::Corruption(name + " holds an unterminated text");
  FailoverEntry e;
  e.port = rec.port;
  e.authorized_id = std::move(*id);
  e.authorized_password = std::move(*pw);
  e.address = std::move(*address);
  return e;
}

}  // namespace

std::string FailoverValueName(std::size_t index) {
  return "AutoFailover_" + std::to_string(index);
}

Status ValidateFailoverEntry(const FailoverEntry& e) {
  if (e.address.empty()) return Status::InvalidArgument("IP can't be empty!");
  if (e.port < 1 || e.port > 65535) {
    return Status::InvalidArgument("Please enter an integer between 1 and 65535.");
  }
  if (e.authorized_id.empty()) return Status::InvalidArgument("Authorized ID can't be empty!");
  if (!FitsField<sizeof(FailoverRecord::address)>(e.address)) {
    return Status::InvalidArgument("failover server address is longer than 261 bytes");
  }
  if (!FitsField<sizeof(FailoverRecord::authorized_id)>(e.authorized_id) ||
      !FitsField<sizeof(FailoverRecord::authorized_password)>(e.authorized_password)) {
    return Status::InvalidArgument("failover Authorized ID or Password is longer than 32 bytes");
  }
  return Status::Ok();
}

bool SameFailoverEntries(const FailoverEntries& a, const FailoverEntries& b) {
  using platform::text::EqualsIgnoreCase;
  for (std::size_t i = 0; i < kFailoverCount; ++i) {
    if (a[i].port != b[i].port || !EqualsIgnoreCase(a[i].address, b[i].address) ||
        !EqualsIgnoreCase(a[i].authorized_id, b[i].authorized_id) ||
        !EqualsIgnoreCase(a[i].authorized_password, b[i].authorized_password)) {
      return false;
    }
  }
  return true;
}

Status LoadFailoverEntries(platform::Registry& hklm, BoundCipher& cipher,
                           FailoverEntries* entries) {
  *entries = FailoverEntries{};
  KEX_RETURN_IF_ERROR(CheckRecordCipher(cipher));
  Status first;
  for (std::size_t i = 0; i < kFailoverCount; ++i) {
    const std::string name = FailoverValueName(i);
    auto value = hklm.QueryValue(kMainKey, name);
    if (!value.ok()) {
      if (!value.status().IsNotFound() && first.ok()) first = value.status();
      continue;
    }
    if (value->data.empty()) continue;  // unused entry
    if (value->type != platform::ValueType::kBinary) {
      if (first.ok()) first = Status::WrongType(name + " is not a binary value");
      continue;
    }
    auto entry = DecodeValue(std::move(value->data), cipher, name);
    if (entry.ok()) {
      (*entries)[i] = std::move(*entry);
    } else if (first.ok()) {
      first = entry.status();
    }
  }
  return first;
}

Status SaveFailoverEntries(platform::Registry& hklm, BoundCipher& cipher,
                           const platform::Clock& clock, const FailoverEntries& entries) {
  KEX_RETURN_IF_ERROR(CheckRecordCipher(cipher));
  for (const FailoverEntry& e : entries) {
    if (e.used()) KEX_RETURN_IF_ERROR(ValidateFailoverEntry(e));
  }
  const platform::SystemTime now = platform::LocalNow(clock);
  std::array<std::string, kFailoverCount> values;
  for (std::size_t i = 0; i < kFailoverCount; ++i) {
    const FailoverEntry& e = entries[i];
    if (!e.used()) continue;
    FailoverRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.written = now;
    rec.port = e.port;
    rec.version = kFailoverRecordVersion;
    PutText(rec.authorized_id, e.authorized_id);
    PutText(rec.authorized_password, e.authorized_password);
    PutText(rec.address, e.address);
    rec.written2 = now;
    KEX_RETURN_IF_ERROR(
        EncipherRecord(cipher, {reinterpret_cast<std::uint8_t*>(&rec), sizeof(rec)}));
    values[i].assign(reinterpret_cast<const char*>(&rec), sizeof(rec));
  }
  auto tx = hklm.Begin();
  if (!tx.ok()) return tx.status();
  auto created = hklm.CreateKey(kMainKey);
  if (!created.ok()) return created.status();
  for (std::size_t i = 0; i < kFailoverCount; ++i) {
    KEX_RETURN_IF_ERROR(hklm.SetBinary(kMainKey, FailoverValueName(i), values[i]));
  }
  return tx->Commit();
}

Result<bool> SaveFailoverEntriesIfChanged(platform::Registry& hklm, BoundCipher& cipher,
                                          const platform::Clock& clock,
                                          const FailoverEntries& edited,
                                          FailoverEntries* current) {
  if (SameFailoverEntries(edited, *current)) return false;
  KEX_RETURN_IF_ERROR(SaveFailoverEntries(hklm, cipher, clock, edited));
  *current = edited;
  return true;
}

}  // namespace kex::gatekeep
