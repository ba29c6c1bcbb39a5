#include "common/language/language.h"

#include <utility>

#include <pugixml.hpp>

#include "platform/debug_output.h"
#include "platform/profile_file.h"
#include "platform/text.h"

namespace kex::language {

namespace {

constexpr const char* kExtraListKey = "IDS_NEW_LANGUAGE";
constexpr const char* kEnglishCode = "EN";
constexpr std::string_view kBrandingSection = "General";
constexpr std::string_view kNoLanguage = "NONE";

}  // namespace

CLanguage::CLanguage(LangId system_lang, LanguageBuild build, std::filesystem::path branding_file)
    : system_lang_(system_lang),
      build_(build),
      branding_file_(std::move(branding_file)),
      doc_(std::make_unique<pugi::xml_document>()) {
  const BuiltinLanguage builtin = LookupBuiltinLanguage(system_lang_, build_);
  index_ = builtin.index;
  right_to_left_ = builtin.right_to_left;
  unknown_language_ = builtin.unknown;
  code_ = std::string(CodeOfIndex(index_));
  // The fonts of indexes 1, 2, 5 and 17 are those of their codes SC, TC,
  // JPN and TAI; every other index has Arial, as every other code does.
  font_ = FontForCode(code_);
}

CLanguage::CLanguage(LanguageBuild build, std::filesystem::path branding_file)
    : CLanguage(SystemLangId(), build, std::move(branding_file)) {}

CLanguage::~CLanguage() = default;

bool CLanguage::LoadXml(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (loaded_) return true;

  const pugi::xml_parse_result result = doc_->load_file(path.c_str());
  if (!result) {
    platform::DebugOutput("Failed to load(" + path.string() + ") : " + result.description() +
                          "\n");
    doc_->reset();
  } else {
    extra_languages_ =
        ReadExtraLanguages(doc_->document_element().child(kExtraListKey), build_);
    ApplyExtraLanguage();
    loaded_ = true;
  }
  ApplyBranding();
  return loaded_;
}

void CLanguage::ApplyExtraLanguage() {
  if (!unknown_language_ || extra_languages_.empty()) return;
  if (const ExtraLanguage* entry = MatchExtraLanguage(extra_languages_, system_lang_)) {
    code_ = entry->code;
    right_to_left_ = entry->right_to_left;
    font_ = FontWithFace(entry->face);
  } else {
    code_ = kEnglishCode;
  }
}

void CLanguage::ApplyBranding() {
  if (branding_file_.empty()) return;
  const platform::ProfileFile ini(branding_file_);
  const std::string lang = ini.GetString(kBrandingSection, "Lang", kNoLanguage);
  if (lang == kNoLanguage) return;
  code_ = std::string(platform::text::Truncate(lang, kExtraCodeBytes));
  font_ = FontForCode(code_);
  right_to_left_ = ini.GetInt(kBrandingSection, "LangRightToLeft", 0) != 0;
}

std::string CLanguage::GetText(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (!loaded_) return {};
  const pugi::xml_node entry = doc_->document_element().child(std::string(key).c_str());
  if (!entry) return {};
  const char* text = entry.child(code_.c_str()).text().get();
  if (*text == '\0') text = entry.child(kEnglishCode).text().get();
  return text;
}

}  // namespace kex::language
