#include "gatekeep/backup/backup_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"

namespace kex::gatekeep {
namespace {

constexpr platform::SystemTime kNow{2026, 3, 2, 17, 9, 45, 12, 345};

std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

std::vector<uint8_t> HeaderBytes(const BackupFileHeader& h) {
  const auto* p = reinterpret_cast<const uint8_t*>(&h);
  return {p, p + sizeof h};
}

TEST(BackupFormatTest, HeaderHoldsTimesSignatureVersionAndSizes) {
  const BackupFileHeader h = MakeBackupHeader(kNow, 300, 4000);
  const std::vector<uint8_t> b = HeaderBytes(h);
  for (std::size_t at : {0u, 16u, 96u, 112u}) {
    EXPECT_EQ(std::memcmp(&b[at], &kNow, sizeof kNow), 0) << "time at " << at;
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[32])), kBackupSignature);
  for (std::size_t i = 32 + kBackupSignature.size(); i < 64; ++i) EXPECT_EQ(b[i], 0) << i;
  const uint8_t tail[] = {1, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xA0, 0x0F, 0, 0};  // 1, 300, 4000
  EXPECT_EQ(std::memcmp(&b[64], tail, sizeof tail), 0);
  for (std::size_t i = 76; i < 96; ++i) EXPECT_EQ(b[i], 0) << i;
}

// The filler that completes the file to a multiple of 1024 bytes comes from
// the account part, else the directory part, else the header, each only when
// it is strictly longer than what is missing.
TEST(BackupFormatTest, FillerFollowsItsSourceRule) {
  enum class Source { kNone, kAccounts, kDirectory, kHeader };
  struct Case {
    const char* what;
    std::size_t directory;
    std::size_t accounts;
    Source source;
  };
  const Case cases[] = {
      {"account part longer than the gap", 100, 500, Source::kAccounts},      // gap 296
      {"directory part longer than the gap", 600, 100, Source::kDirectory},   // gap 196
      {"both parts short: header repeated", 10, 20, Source::kHeader},        // gap 866
      {"account part exactly the gap", 0, 448, Source::kHeader},             // gap 448
      {"directory part exactly the gap", 443, 10, Source::kHeader},          // gap 443
      {"no gap", 896, 0, Source::kNone},
      {"no gap, several granules", 1000, 920, Source::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> dir = Pattern(c.directory, 0x11);
    const std::vector<uint8_t> acc = Pattern(c.accounts, 0x80);
    const BackupFileHeader h =
        MakeBackupHeader(kNow, static_cast<uint32_t>(dir.size()), static_cast<uint32_t>(acc.size()));
    const std::vector<uint8_t> out = BuildPlainBackup(h, dir, acc);

    const std::size_t length = 128 + dir.size() + acc.size();
    ASSERT_EQ(out.size() % kBackupGranule, 0u);
    ASSERT_GE(out.size(), length);
    ASSERT_LT(out.size() - length, kBackupGranule);
    std::vector<uint8_t> expected = HeaderBytes(h);
    expected.insert(expected.end(), dir.begin(), dir.end());
    expected.insert(expected.end(), acc.begin(), acc.end());
    const std::size_t n = out.size() - length;
    EXPECT_EQ(n == 0, c.source == Source::kNone);
    const std::vector<uint8_t> head = HeaderBytes(h);
    for (std::size_t i = 0; i < n; ++i) {
      switch (c.source) {
        case Source::kAccounts: expected.push_back(acc[i]); break;
        case Source::kDirectory: expected.push_back(dir[i]); break;
        case Source::kHeader: expected.push_back(head[i % head.size()]); break;
        case Source::kNone: break;
      }
    }
    EXPECT_EQ(out, expected);
  }
}

// A plain file with a given header and `extra` bytes after it.
std::vector<uint8_t> Plain(const BackupFileHeader& h, std::size_t extra) {
  std::vector<uint8_t> out = HeaderBytes(h);
  const std::vector<uint8_t> body = Pattern(extra, 0x33);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(BackupFormatTest, ParseChecksHeaderInOrder) {
  auto with = [](auto edit) {
    BackupFileHeader h = MakeBackupHeader(kNow, 40, 24);
    edit(h);
    return h;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t error;
  };
  const BackupFileHeader good = with([](BackupFileHeader&) {});
  std::vector<uint8_t> unterminated = Plain(good, 64);
  std::memset(&unterminated[32], 'A', 32);  // signature field without a NUL
  const Case cases[] = {
      {"empty", {}, kBackupTooShort},
      {"one byte short of a header", std::vector<uint8_t>(127, 0), kBackupTooShort},
      {"foreign bytes", Pattern(256, 1), kBackupBadSignature},
      {"signature with a suffix", Plain(with([](BackupFileHeader& h) {
                                          platform::text::CopyToField(h.signature, "Authentication Backup File2");
                                        }),
                                        64),
       kBackupBadSignature},
      {"signature filling its field", unterminated, kBackupBadSignature},
      {"bad signature wins over a new version", Plain(with([](BackupFileHeader& h) {
                                                        h.signature[0] = 'X';
                                                        h.version = 9;
                                                      }),
                                                      64),
       kBackupBadSignature},
      {"version 2", Plain(with([](BackupFileHeader& h) { h.version = 2; }), 64), kBackupVersionTooNew},
      {"one byte missing", Plain(good, 63), kBackupTruncated},
      {"sizes that would overflow 32 bits", Plain(with([](BackupFileHeader& h) {
                                                    h.directorySize = 0xFFFFFFFF;
                                                    h.accountSize = 0x00000100;
                                                  }),
                                                  512),
       kBackupTruncated},
      {"exact fit", Plain(good, 64), 0},
      {"lower-case signature", Plain(with([](BackupFileHeader& h) {
                                       platform::text::CopyToField(h.signature, "authentication backup file");
                                     }),
                                     64),
       0},
      {"version 0", Plain(with([](BackupFileHeader& h) { h.version = 0; }), 64), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePlainBackup(c.bytes).error, c.error) << c.what;
  }
}

TEST(BackupFormatTest, PartsLieAfterTheHeaderAndIgnoreFiller) {
  const std::vector<uint8_t> dir = Pattern(40, 0x10);
  const std::vector<uint8_t> acc = Pattern(24, 0x90);
  const std::vector<uint8_t> file = BuildPlainBackup(MakeBackupHeader(kNow, 40, 24), dir, acc);
  const ParsedBackup parsed = ParsePlainBackup(file);
  ASSERT_EQ(parsed.error, 0);
  EXPECT_EQ(std::vector<uint8_t>(parsed.parts.directory.begin(), parsed.parts.directory.end()), dir);
  EXPECT_EQ(std::vector<uint8_t>(parsed.parts.accounts.begin(), parsed.parts.accounts.end()), acc);
}

}  // namespace
}  // namespace kex::gatekeep
