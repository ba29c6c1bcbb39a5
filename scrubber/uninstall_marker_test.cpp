#include "scrubber/uninstall_marker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/keyset/key_files.h"
#include "common/keyset/nibble_transposition.h"
#include "common/keyset/test_keys.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace kex::scrubber {
namespace {

constexpr char kMainContainer[] = "Kex.Cryptographic.Context";

std::unique_ptr<platform::Registry> Hklm(const platform::DataRoot& root) {
  Result<std::unique_ptr<platform::Registry>> reg =
      platform::Registry::Open(root, platform::Hive::kLocalMachine);
  EXPECT_TRUE(reg.ok()) << reg.status().ToString();
  return std::move(reg).value();
}

UninstallMarker MakeMarker(const platform::DataRoot& root, ScrubberSettings settings = {},
                           bool french = false) {
  MarkerOptions options;
  options.capi.french = french;
  options.random = [] { return 1234; };
  return UninstallMarker(root, std::move(settings), std::move(options));
}

std::optional<std::string> StoredMarker(const platform::DataRoot& root) {
  Result<std::string> value = Hklm(root)->QueryBinary(kMarkerKey, kMarkerValue);
  if (!value.ok()) return std::nullopt;
  return *value;
}

// A machine with stored accounts and the server's record.
void StoreAccountsAndServerRecord(const platform::DataRoot& root,
                                  const std::vector<std::string>& account_values) {
  std::unique_ptr<platform::Registry> hklm = Hklm(root);
  ASSERT_TRUE(hklm->CreateKey(kAccountDataKey).ok());
  for (const std::string& name : account_values) {
    ASSERT_TRUE(hklm->SetBinary(kAccountDataKey, name, "data").ok());
  }
  ASSERT_TRUE(hklm->CreateKey(kServerRecordKey).ok());
  ASSERT_TRUE(hklm->SetBinary(kServerRecordKey, kServerRecordValue, "record").ok());
  ASSERT_TRUE(hklm->SetBinary(kServerRecordKey, "Other", "kept").ok());
}

class UninstallMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::InstallContainer(root_.root(), kMainContainer, testing::kExchangeKeyA));
  }
  testing::TempRoot root_;
};

TEST_F(UninstallMarkerTest, EnableThenCheckGivesZeroAndDisableThenCheckGivesThree) {
  struct Case {
    const char* what;
    std::vector<std::string> account_values;  // choose the key set
    bool french;
    std::size_t stored_size;
  };
  const Case cases[] = {
      {"no stored accounts: key set 0", {}, false, 32},
      {"key set 3", {"default-5.2.1.0-003-0", "default-8.3.1.0-001-0"}, false, 32},
      {"key set 6", {"default-5.2.1.0-Fra-0"}, false, 26},
      {"French flag", {"default-5.2.0.0-0"}, true, 26},
  };
  for (const Case& c : cases) {
    testing::TempRoot root;
    ASSERT_TRUE(testing::InstallContainer(root.root(), kMainContainer, testing::kExchangeKeyA));
    StoreAccountsAndServerRecord(root.root(), c.account_values);
    UninstallMarker marker = MakeMarker(root.root(), {}, c.french);

    ASSERT_EQ(marker.EnableUnInstall(true), kResultOk) << c.what;
    std::optional<std::string> stored = StoredMarker(root.root());
    ASSERT_TRUE(stored.has_value()) << c.what;
    EXPECT_EQ(stored->size(), c.stored_size) << c.what;
    EXPECT_EQ(stored->find("1234"), std::string::npos) << c.what;  // enciphered
    EXPECT_EQ(marker.CheckEntry(), kResultOk) << c.what;
    // Another object (another process) reads it too.
    EXPECT_EQ(MakeMarker(root.root(), {}, c.french).CheckEntry(), kResultOk) << c.what;

    EXPECT_EQ(marker.EnableUnInstall(false), kResultOk) << c.what;
    EXPECT_FALSE(StoredMarker(root.root()).has_value()) << c.what;
    EXPECT_EQ(marker.CheckEntry(), kResultNoMarker) << c.what;
  }
}

TEST_F(UninstallMarkerTest, UnInstallWithoutMarkerDeletesNothing) {
  StoreAccountsAndServerRecord(root_.root(), {"default-8.3.0.0-0"});
  EXPECT_EQ(MakeMarker(root_.root()).UnInstall(), kResultNoMarker);
  std::unique_ptr<platform::Registry> hklm = Hklm(root_.root());
  EXPECT_TRUE(hklm->QueryBinary(kAccountDataKey, "default-8.3.0.0-0").ok());
  EXPECT_TRUE(hklm->QueryBinary(kServerRecordKey, kServerRecordValue).ok());
}

TEST_F(UninstallMarkerTest, UnInstallRemovesAccountsServerRecordAndMarker) {
  StoreAccountsAndServerRecord(root_.root(), {"default-8.3.0.0-0", "default-8.3.0.0-1"});
  UninstallMarker marker = MakeMarker(root_.root());
  ASSERT_EQ(marker.EnableUnInstall(true), kResultOk);

  EXPECT_EQ(marker.UnInstall(), kResultOk);
  std::unique_ptr<platform::Registry> hklm = Hklm(root_.root());
  EXPECT_FALSE(hklm->KeyExists(kAccountDataKey).value());
  EXPECT_TRUE(hklm->QueryBinary(kServerRecordKey, kServerRecordValue).status().IsNotFound());
  EXPECT_TRUE(hklm->QueryBinary(kServerRecordKey, "Other").ok());
  EXPECT_FALSE(hklm->KeyExists(kMarkerKey).value());
  EXPECT_TRUE(hklm->KeyExists(kMarkerParentKey).value());
  EXPECT_EQ(marker.CheckEntry(), kResultNoMarker);
}

TEST_F(UninstallMarkerTest, UnInstallWithoutServerRecordOrAccountsStillRemovesTheMarker) {
  UninstallMarker marker = MakeMarker(root_.root());
  ASSERT_EQ(marker.EnableUnInstall(true), kResultOk);
  EXPECT_EQ(marker.UnInstall(), kResultOk);
  EXPECT_FALSE(StoredMarker(root_.root()).has_value());
}

TEST_F(UninstallMarkerTest, MarkerOfAnotherMachineDoesNotDecipher) {
  testing::TempRoot other;
  ASSERT_TRUE(testing::InstallContainer(other.root(), kMainContainer, testing::kExchangeKeyB));
  ASSERT_EQ(MakeMarker(root_.root()).EnableUnInstall(true), kResultOk);
  std::unique_ptr<platform::Registry> hklm = Hklm(other.root());
  ASSERT_TRUE(hklm->CreateKey(kMarkerKey).ok());
  ASSERT_TRUE(hklm->SetBinary(kMarkerKey, kMarkerValue, *StoredMarker(root_.root())).ok());

  EXPECT_EQ(MakeMarker(other.root()).CheckEntry(), kResultCipherFailed);
  EXPECT_EQ(MakeMarker(other.root()).UnInstall(), kResultCipherFailed);
  EXPECT_TRUE(StoredMarker(other.root()).has_value());
}

TEST_F(UninstallMarkerTest, CheckComparesTheMarkerTextIgnoringCase) {
  ASSERT_EQ(MakeMarker(root_.root()).EnableUnInstall(true), kResultOk);
  struct Case {
    const char* marker_text;
    const char* pass_phrase;
    int expected;
  };
  const Case cases[] = {
      {kDefaultMarkerText, kDefaultPassPhrase, kResultOk},
      {"kexuninstallpermission", kDefaultPassPhrase, kResultOk},
      {"KexUninstallPermissioN", kDefaultPassPhrase, kResultOk},
      {"KexUninstallPermissio_", kDefaultPassPhrase, kResultNoMarker},
      // Another phrase gives another key: the padding does not check out.
      {kDefaultMarkerText, "ledger.scrubber.consenT", kResultCipherFailed},
  };
  for (const Case& c : cases) {
    ScrubberSettings settings;
    settings.marker_text = c.marker_text;
    settings.pass_phrase = c.pass_phrase;
    EXPECT_EQ(MakeMarker(root_.root(), settings).CheckEntry(), c.expected)
        << c.marker_text << " / " << c.pass_phrase;
  }
}

TEST_F(UninstallMarkerTest, BadOrShortStoredValuesAreNoMarker) {
  struct Case {
    const char* what;
    std::string value;
    int expected;
  };
  const Case cases[] = {
      {"empty", "", kResultNoMarker},
      {"not a block multiple", std::string(13, 'x'), kResultCipherFailed},
  };
  for (const Case& c : cases) {
    std::unique_ptr<platform::Registry> hklm = Hklm(root_.root());
    ASSERT_TRUE(hklm->CreateKey(kMarkerKey).ok());
    ASSERT_TRUE(hklm->SetBinary(kMarkerKey, kMarkerValue, c.value).ok());
    EXPECT_EQ(MakeMarker(root_.root()).CheckEntry(), c.expected) << c.what;
  }
  // Deciphered, but shorter than the marker text: key set 6 keeps lengths.
  std::unique_ptr<platform::Registry> hklm = Hklm(root_.root());
  ASSERT_TRUE(hklm->SetBinary(kMarkerKey, kMarkerValue, "KexUninstall").ok());
  EXPECT_EQ(MakeMarker(root_.root(), {}, /*french=*/true).CheckEntry(), kResultNoMarker);
  ASSERT_TRUE(hklm->SetValue(kMarkerKey, kMarkerValue, platform::ValueType::kString,
                             std::string("text\0", 5))
                  .ok());
  EXPECT_EQ(MakeMarker(root_.root()).CheckEntry(), kResultNoMarker);
}

TEST_F(UninstallMarkerTest, UnusableKeySetGivesOne) {
  StoreAccountsAndServerRecord(root_.root(), {"default-5.2.1.0-x1y-0"});
  UninstallMarker marker = MakeMarker(root_.root());
  EXPECT_EQ(marker.CheckEntry(), kResultCipherFailed);
  EXPECT_EQ(marker.UnInstall(), kResultCipherFailed);
  EXPECT_TRUE(Hklm(root_.root())->KeyExists(kAccountDataKey).value());
}

TEST_F(UninstallMarkerTest, WritingMovesOnToTheNextUsableKeySet) {
  // Key set 4's container cannot be made (a folder stands in its place), so
  // acquiring moves on to key set 5, which never has a container; the marker
  // is then written with key set 6, the transposition.
  StoreAccountsAndServerRecord(root_.root(), {"default-5.2.1.0-004-0"});
  std::filesystem::create_directories(
      ContainerPath(root_.root(), "Kex.Cryptographic.SnbContext-004"));
  ASSERT_EQ(MakeMarker(root_.root()).EnableUnInstall(true), kResultOk);
  std::optional<std::string> stored = StoredMarker(root_.root());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, [] {
    std::string plain = std::string(kDefaultMarkerText) + "1234";
    std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    TransposeNibbles(bytes);
    return std::string(bytes.begin(), bytes.end());
  }());
}

TEST_F(UninstallMarkerTest, DisableFailsWithoutParentKeyOrMarker) {
  UninstallMarker marker = MakeMarker(root_.root());
  EXPECT_EQ(marker.EnableUnInstall(false), kResultRegistryFailed);  // no parent key
  ASSERT_TRUE(Hklm(root_.root())->CreateKey(kMarkerParentKey).ok());
  EXPECT_EQ(marker.EnableUnInstall(false), kResultRegistryFailed);  // no marker key
}

TEST_F(UninstallMarkerTest, SettingsOfTheWrongLengthAreRefused) {
  struct Case {
    const char* marker_text;
    const char* pass_phrase;
  };
  const Case cases[] = {
      {"KexUninstallPermissio", kDefaultPassPhrase},
      {"KexUninstallPermissionX", kDefaultPassPhrase},
      {kDefaultMarkerText, "ledger.scrubber.consen"},
      {kDefaultMarkerText, "ledger.scrubber.consent."},
      {"", ""},
  };
  for (const Case& c : cases) {
    ScrubberSettings settings;
    settings.marker_text = c.marker_text;
    settings.pass_phrase = c.pass_phrase;
    EXPECT_EQ(settings.Validate().code(), Status::Code::kInvalidArgument);
    UninstallMarker marker = MakeMarker(root_.root(), settings);
    EXPECT_EQ(marker.EnableUnInstall(true), kResultCipherFailed) << c.marker_text;
    EXPECT_EQ(marker.CheckEntry(), kResultCipherFailed) << c.marker_text;
    EXPECT_FALSE(StoredMarker(root_.root()).has_value());
  }
}

TEST_F(UninstallMarkerTest, SettingsComeFromTheIniFileWithDefaults) {
  const ScrubberSettings defaults = ScrubberSettings::Load(root_.root());
  EXPECT_EQ(defaults.marker_text, kDefaultMarkerText);
  EXPECT_EQ(defaults.pass_phrase, kDefaultPassPhrase);
  EXPECT_TRUE(defaults.Validate().ok());

  platform::ProfileFile ini(root_.root().Path("scrubber.ini"));
  ASSERT_TRUE(ini.WriteString("Scrubber", "PassPhrase", "alpha.bravo.charlie.dlt").ok());
  const ScrubberSettings read = ScrubberSettings::Load(root_.root());
  EXPECT_EQ(read.marker_text, kDefaultMarkerText);
  EXPECT_EQ(read.pass_phrase, "alpha.bravo.charlie.dlt");
}

}  // namespace
}  // namespace kex::scrubber
