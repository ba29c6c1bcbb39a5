#include "keyledger/api/token_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "keyledger/api/backup_container.h"
#include "platform/profile_file.h"

namespace kex::keyledger {
namespace {

constexpr char kSettingsFile[] = "keyledger.ini";
constexpr char kSection[] = "Token";
constexpr std::size_t kHalf = 256;
constexpr std::size_t kMarkerAt = 2;
constexpr std::size_t kCountAt = 10;
constexpr std::size_t kRingAt = 40;
constexpr std::size_t kRingSize = 200;
constexpr std::size_t kFirstDigestAt = 240;
constexpr std::size_t kSecondDigestAt = 496;
constexpr uint8_t kMarker[4] = {1, 0, 0, 1};

std::atomic<bool> g_dialog_open{false};

void MixAt(uint8_t* t, uint8_t m, uint8_t d, std::size_t at) { MixByte(m, d, t[at], t[at + 1]); }

// Ring positions of the two bytes of pair `i` for the ring offset `a`.
std::size_t RingPos(uint8_t a, std::size_t i, std::size_t second) {
  const std::size_t start = a >= kRingSize ? a - kRingSize : a;
  return (start + 2 * i + second) % kRingSize;
}

// Half `h` (0 or 1): header fields and `digest` in its ring.
void FillHalf(uint8_t* token, std::size_t h, const crypto::Md5Digest& digest) {
  uint8_t* half = token + h * kHalf;
  const uint8_t a = half[0];
  const uint8_t m = half[1];
  for (std::size_t i = 0; i < 4; ++i) MixAt(half, m, kMarker[i], kMarkerAt + 2 * i);
  for (std::size_t i = 0; i < 15; ++i) MixAt(half, m, static_cast<uint8_t>(i + 1), kCountAt + 2 * i);
  uint8_t* ring = half + kRingAt;
  for (std::size_t i = 0; i < digest.size(); ++i) MixByte(m, digest[i], ring[RingPos(a, i, 0)], ring[RingPos(a, i, 1)]);
}

crypto::Md5Digest RingDigest(std::span<const uint8_t> token, std::size_t h) {
  const uint8_t* half = token.data() + h * kHalf;
  const uint8_t a = half[0];
  const uint8_t m = half[1];
  const uint8_t* ring = half + kRingAt;
  crypto::Md5Digest out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = UnmixByte(m, ring[RingPos(a, i, 0)], ring[RingPos(a, i, 1)]);
  return out;
}

bool DigestMatches(std::span<const uint8_t> token, std::size_t covered, std::size_t at) {
  Result<crypto::Md5Digest> d = crypto::Md5(token.first(covered));
  return d.ok() && std::equal(d->begin(), d->end(), token.data() + at);
}

}  // namespace

Result<TokenSettings> ReadTokenSettings(const platform::DataRoot& root) {
  const platform::ProfileFile ini(root.Path(kSettingsFile));
  TokenSettings s{ini.GetString(kSection, "Tag", kDefaultTokenTag),
                  ini.GetString(kSection, "MachineText", kDefaultTokenMachineText)};
  if (s.tag.size() != kTokenTagLength) {
    return Status::InvalidArgument("keyledger.ini [Token] Tag must be 16 characters");
  }
  if (s.machine_text.size() != kTokenMachineTextLength) {
    return Status::InvalidArgument("keyledger.ini [Token] MachineText must be 12 characters");
  }
  return s;
}

Result<crypto::Md5Digest> TokenDigest(std::string_view tag, std::string_view middle, std::string_view guid) {
  std::string text;
  text.reserve(tag.size() + middle.size() + guid.size());
  text.append(tag).append(middle).append(guid);
  return crypto::Md5(text);
}

Status BuildToken(TokenBytes& token, const crypto::Md5Digest& machine, const crypto::Md5Digest& code) {
  FillHalf(token.data(), 0, machine);
  Result<crypto::Md5Digest> first = crypto::Md5(std::span<const uint8_t>(token.data(), kFirstDigestAt));
  if (!first.ok()) return first.status();
  std::memcpy(token.data() + kFirstDigestAt, first->data(), first->size());
  FillHalf(token.data(), 1, code);
  Result<crypto::Md5Digest> second = crypto::Md5(std::span<const uint8_t>(token.data(), kSecondDigestAt));
  if (!second.ok()) return second.status();
  std::memcpy(token.data() + kSecondDigestAt, second->data(), second->size());
  return Status::Ok();
}

bool TokenFitsMachine(std::span<const uint8_t> bytes, const crypto::Md5Digest& machine) {
  return bytes.size() >= kTokenSize && DigestMatches(bytes, kFirstDigestAt, kFirstDigestAt) &&
         RingDigest(bytes, 0) == machine && DigestMatches(bytes, kSecondDigestAt, kSecondDigestAt);
}

crypto::Md5Digest TokenCodeDigest(std::span<const uint8_t> bytes) { return RingDigest(bytes, 1); }

TokenDialogFlag::TokenDialogFlag() : acquired_(!g_dialog_open.exchange(true)) {}

TokenDialogFlag::~TokenDialogFlag() {
  if (acquired_) g_dialog_open.store(false);
}

}  // namespace kex::keyledger
