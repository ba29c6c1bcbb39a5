// UninstallMarker: the enciphered marker that allows the stored accounts to
// be removed, and the removal itself. The C exports of libscrubber.so
// (exports.cpp) are a thin layer over this class.
//
// The marker is the value "Encode" of HKLM
// "Software\Microsoft\Cryptography\RemoteSDK": the marker text (22
// characters) followed by four decimal digits of a random number below
// 10,000, 26 bytes without NUL, enciphered as a whole with CMyCAPI. The data
// key is derived from the pass phrase (23 characters) and the key container
// of the key set in use (CMyCAPI::DerivePassPhraseKey), so a marker copied
// from another machine does not decipher; key set 6 (and the French flag)
// use the keyless transposition instead. The key set is chosen from the
// version 5.2 value names of HKLM "Software\Microsoft\RemoteData".
//
// Thread-safety: an UninstallMarker is not safe for concurrent use; distinct
// objects may be used at once (each call opens its own registry connection).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "common/keyset/capi.h"
#include "platform/data_root.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::scrubber {

inline constexpr char kMarkerKey[] = "Software\\Microsoft\\Cryptography\\RemoteSDK";
inline constexpr char kMarkerParentKey[] = "Software\\Microsoft\\Cryptography";
inline constexpr char kMarkerValue[] = "Encode";
inline constexpr char kAccountDataKey[] = "Software\\Microsoft\\RemoteData";
inline constexpr char kServerRecordKey[] = "Software\\Microsoft\\RPS";
inline constexpr char kServerRecordValue[] = "DataS";
// The storage version whose value names choose the key set.
inline constexpr char kKeySetVersion[] = "5.2";

inline constexpr std::size_t kMarkerTextLength = 22;
inline constexpr std::size_t kPassPhraseLength = 23;
inline constexpr std::size_t kMarkerLength = kMarkerTextLength + 4;

inline constexpr char kDefaultMarkerText[] = "KexUninstallPermission";
inline constexpr char kDefaultPassPhrase[] = "ledger.scrubber.consent";

// Results of the three operations.
inline constexpr int kResultOk = 0;
inline constexpr int kResultCipherFailed = 1;
inline constexpr int kResultRegistryFailed = 2;
inline constexpr int kResultNoMarker = 3;

// The marker text and the pass phrase. Read from <root>/scrubber.ini,
// section [Scrubber], keys MarkerText and PassPhrase; a missing file or key
// gives the default.
struct ScrubberSettings {
  static constexpr char kFileName[] = "scrubber.ini";
  static constexpr char kSection[] = "Scrubber";

  std::string marker_text = kDefaultMarkerText;
  std::string pass_phrase = kDefaultPassPhrase;

  static ScrubberSettings Load(const platform::DataRoot& root);
  // InvalidArgument naming the setting when the marker text is not 22 bytes
  // or the pass phrase not 23 bytes long.
  Status Validate() const;
};

struct MarkerOptions {
  // Traces, French flag and key group of the cipher.
  CapiOptions capi;
  // The random number of a new marker, taken modulo 10,000. Empty: a random
  // device.
  std::function<int()> random;
};

class UninstallMarker {
 public:
  UninstallMarker(platform::DataRoot root, ScrubberSettings settings, MarkerOptions options = {});

  // 0 with a valid marker; 1 when the settings are invalid, the key set
  // cannot be used or the marker cannot be deciphered; 3 when the registry or
  // the marker value cannot be read, the value is empty, or the deciphered
  // text does not begin with the marker text (compared ignoring case).
  int CheckEntry();

  // enable: writes a new marker with the first key set, from the chosen one
  // up to 6, that can encipher it (0; 1 when the settings are invalid or no
  // key set can; 2 when the registry cannot be written).
  // !enable: deletes the marker key (0; 2 when its parent key is missing, the
  // marker key is missing, or the deletion fails). The settings are not used.
  int EnableUnInstall(bool enable);

  // CheckEntry(); a non-zero result is returned and nothing is deleted.
  // Otherwise deletes "DataS" of "Software\Microsoft\RPS" when that key
  // exists, the key "Software\Microsoft\RemoteData" when it exists (2 when
  // that fails), then the marker as EnableUnInstall(false) does, returning
  // its result.
  int UnInstall();

 private:
  Result<std::unique_ptr<platform::Registry>> OpenRegistry() const;
  int ChooseKeySet(platform::Registry& hklm) const;
  int WriteMarker();
  int DeleteMarker(platform::Registry& hklm);

  platform::DataRoot root_;
  ScrubberSettings settings_;
  MarkerOptions options_;
};

}  // namespace kex::scrubber
