// CLanguage: the language table of a program.
//
// The object picks the user's language when it is made (from the system
// language identifier), loads a language file in XML once, and answers with
// the text of a key in that language, falling back to English ("EN").
//
// Language file: under the document element (any name), one element per key
// (e.g. "IDS_APP_TITLE"); under it one element per language, named by the
// language code ("EN", "SC", "GEM", ...), whose text is the key's text. The
// element "IDS_NEW_LANGUAGE" holds the extra-language list (extra_languages.h).
//
// Branding file: section "General", key "Lang" names a language code that
// overrides every other choice ("NONE" or absent: no override), and then
// "LangRightToLeft" (integer, default 0) gives the writing direction.
//
// Thread-safety: GetText may be called from any thread at any time. LoadXml
// and the accessors below it read or change the chosen language without
// synchronisation: load on the thread that made the object before handing it
// to other threads, as the programs do.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/language/extra_languages.h"
#include "common/language/language_font.h"
#include "common/language/language_ids.h"

namespace pugi {
class xml_document;
}

namespace kex::language {

class CLanguage {
 public:
  // Chooses the language of `system_lang` by the built-in table: index, code,
  // right-to-left flag, unknown-language flag and font. `branding_file` is
  // the path of "VIDOZADE.INI"; empty when its folder is not known, and then
  // no branding override applies.
  CLanguage(LangId system_lang, LanguageBuild build, std::filesystem::path branding_file);
  // Same, with the system language taken from the locale environment.
  CLanguage(LanguageBuild build, std::filesystem::path branding_file);
  virtual ~CLanguage();

  CLanguage(const CLanguage&) = delete;
  CLanguage& operator=(const CLanguage&) = delete;

  // Loads the language file at `path` unless a file was loaded already (then
  // it returns true at once, reading nothing). After a successful load, on a
  // system whose language is unknown, the first fitting entry of the file's
  // extra-language list sets the code, direction and font ("EN" when no entry
  // fits). A file that does not parse writes "Failed to load(<path>) :
  // <reason>\n" to the debug output and leaves the object unloaded. Either
  // way the branding file's override is then applied. Returns IsLoaded().
  // REQUIRES: no other call on this object runs at the same time.
  bool LoadXml(const std::filesystem::path& path);

  // The key's text in the current language; its "EN" text when that is
  // missing or empty; empty when the key is missing or no file is loaded.
  // Thread-safe: lookups are serialised by an internal lock.
  std::string GetText(std::string_view key) const;

  bool IsLoaded() const { return loaded_; }
  // True when the current language is written right to left.
  bool IsRightToLeft() const { return right_to_left_; }
  // The font of the current language.
  const LanguageFont& font() const { return font_; }
  // The current language code: the element name GetText looks for.
  const std::string& code() const { return code_; }
  // The built-in table index of the system language (0: none or unknown).
  int index() const { return index_; }
  // True when the system's primary language is not in the built-in table.
  bool IsUnknownLanguage() const { return unknown_language_; }
  LangId system_lang() const { return system_lang_; }
  LanguageBuild build() const { return build_; }
  // The loaded file's extra-language list (empty before a successful load).
  const std::vector<ExtraLanguage>& extra_languages() const { return extra_languages_; }

 private:
  void ApplyExtraLanguage();
  void ApplyBranding();

  const LangId system_lang_;
  const LanguageBuild build_;
  const std::filesystem::path branding_file_;

  int index_ = 0;
  bool unknown_language_ = false;
  bool right_to_left_ = false;
  std::string code_;
  LanguageFont font_;
  std::vector<ExtraLanguage> extra_languages_;

  mutable std::mutex mutex_;  // guards doc_ and loaded_ against GetText
  std::unique_ptr<pugi::xml_document> doc_;
  bool loaded_ = false;
};

}  // namespace kex::language
