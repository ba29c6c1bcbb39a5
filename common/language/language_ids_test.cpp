#include "common/language/language_ids.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/language/language_font.h"

namespace kex::language {
namespace {

TEST(LangIdFromLocaleTest, MapsLocaleNames) {
  struct Case {
    const char* locale;
    LangId expected;
  };
  const Case cases[] = {
      // Languages of the built-in table.
      {"de_DE.UTF-8", 0x0407}, {"de_AT", 0x0C07}, {"de-CH", 0x0807}, {"de_DE@euro", 0x0407},
      {"fr_FR", 0x040C}, {"fr_BE.UTF-8", 0x080C}, {"fr_CA", 0x0C0C},
      {"ja_JP.eucJP", 0x0411}, {"pl_PL", 0x0415}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
      {"pt", 0x0416}, {"ru_RU.KOI8-R", 0x0419}, {"es", 0x040A}, {"es_ES.UTF-8", 0x0C0A},
      {"es_MX", 0x080A}, {"ko_KR", 0x0412}, {"ar_SA", 0x0401}, {"ar_EG", 0x0C01},
      {"he_IL", 0x040D}, {"iw_IL", 0x040D}, {"hu_HU", 0x040E}, {"it_IT", 0x0410},
      {"it_CH", 0x0810}, {"cs_CZ", 0x0405}, {"sk_SK", 0x041B}, {"da_DK", 0x0406},
      {"th_TH", 0x041E}, {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"fa_IR", 0x0429},
      // Chinese: the territory decides, a bare language has sub-language 0.
      {"zh_TW", 0x0404}, {"zh_CN.UTF-8", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
      {"zh_MO", 0x1404}, {"zh", 0x0004}, {"zh_XX", 0x0004},
      // Serbian, Croatian and Bosnian share primary 26; Serbian by script.
      {"sr_RS", 0x281A}, {"sr_RS@latin", 0x241A}, {"sr@latin", 0x241A}, {"sr_BA", 0x1C1A},
      {"sr_BA@latin", 0x181A}, {"sr_ME@latin", 0x2C1A}, {"hr_HR", 0x041A}, {"hr_BA", 0x101A},
      {"bs_BA", 0x141A},
      // English and others.
      {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en", 0x0409},
      {"el_GR", 0x0408}, {"nb_NO", 0x0414}, {"nn_NO", 0x0814}, {"no_NO", 0x0414},
      {"sv_FI", 0x081D}, {"uk_UA", 0x0422}, {"tr_TR", 0x041F}, {"vi_VN", 0x042A},
      {"sw_KE", 0x0441}, {"ga_IE", 0x083C}, {"uz_UZ@cyrillic", 0x0843}, {"fil_PH", 0x0464},
      // Case is not significant.
      {"DE_de", 0x0407}, {"ZH_tw", 0x0404},
      // The POSIX locale, nothing at all and unknown languages: English (US).
      {"C", 0x0409}, {"POSIX", 0x0409}, {"C.UTF-8", 0x0409}, {"", 0x0409},
      {"xx_YY.UTF-8", 0x0409}, {"_DE", 0x0409},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LangIdFromLocale(c.locale), c.expected) << "locale \"" << c.locale << '"';
  }
}

TEST(LangIdFromLocaleTest, FirstSetVariableNamesTheLanguage) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    LangId expected;
  };
  const Case cases[] = {
      {"fr_FR", "de_DE", "ja_JP", 0x040C},
      {nullptr, "de_DE", "ja_JP", 0x0407},
      {"", "", "ja_JP", 0x0411},
      {"C", "de_DE", "ja_JP", 0x0409},  // a set "C" is a choice, not a gap
      {nullptr, nullptr, nullptr, 0x0409},
      {"", "", "", 0x0409},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LangIdFromLocaleVariables(c.lc_all, c.lc_messages, c.lang), c.expected)
        << (c.lc_all ? c.lc_all : "(unset)") << " / " << (c.lc_messages ? c.lc_messages : "(unset)")
        << " / " << (c.lang ? c.lang : "(unset)");
  }
}

// Sets an environment variable for the scope and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LangIdFromLocaleTest, SystemLangIdReadsTheLocaleEnvironment) {
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    EXPECT_EQ(SystemLangId(), 0x0411);
  }
  {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", "pl_PL.UTF-8");
    EXPECT_EQ(SystemLangId(), 0x0415);
  }
  {
    ScopedEnv all("LC_ALL", "it_IT.UTF-8");
    ScopedEnv messages("LC_MESSAGES", "pl_PL.UTF-8");
    EXPECT_EQ(SystemLangId(), 0x0410);
  }
}

TEST(BuiltinLanguageTest, MapsSystemLanguageToIndexCodeAndDirection) {
  struct Case {
    LangId id;
    LanguageBuild build;
    int index;
    const char* code;
    bool right_to_left;
    bool unknown;
  };
  constexpr auto P = LanguageBuild::kProgram;
  constexpr auto A = LanguageBuild::kAccountLibrary;
  const Case cases[] = {
      {0x0409, P, 0, "EN", false, true},     // English is not in the table
      {0x0408, P, 0, "EN", false, true},     // nor is Greek
      {0x0804, P, 1, "SC", false, false},    // zh_CN
      {0x1004, P, 1, "SC", false, false},    // zh_SG
      {0x0404, P, 2, "TC", false, false},    // zh_TW
      {0x0C04, P, 2, "TC", false, false},    // zh_HK
      {0x0004, P, 0, "EN", false, false},    // Chinese below 0x400
      {0x1404, P, 0, "EN", false, false},    // zh_MO, above 0x13FF
      {0x7C04, P, 0, "EN", false, false},
      {0x040C, P, 3, "FRA", false, false},
      {0x0C0C, P, 3, "FRA", false, false},
      {0x0407, P, 4, "GEM", false, false},
      {0x0411, P, 5, "JPN", false, false},
      {0x0415, P, 6, "POL", false, false},
      {0x0816, P, 7, "PTU", false, false},
      {0x0419, P, 8, "RUS", false, false},
      {0x0C0A, P, 9, "SPN", false, false},
      {0x0412, P, 10, "EN", false, false},   // Korean has an index but no code
      {0x0C01, P, 11, "ARB", true, false},
      {0x040D, P, 12, "HEB", true, false},
      {0x040E, P, 13, "HUN", false, false},
      {0x0410, P, 14, "ITA", false, false},
      {0x0405, P, 15, "CZH", false, false},
      {0x0405, A, 15, "CZH", false, false},
      {0x041B, P, 15, "CZH", false, false},  // Slovak reads Czech in the programs
      {0x041B, A, 0, "EN", false, true},     // but not in the account library
      {0x0406, P, 16, "DAN", false, false},
      {0x041E, P, 17, "TAI", false, false},
      {0x0413, P, 18, "NLD", false, false},
      {0x041A, P, 19, "SRL", false, false},
      {0x241A, A, 19, "SRL", false, false},
      {0x0429, P, 20, "PRS", true, false},
  };
  for (const Case& c : cases) {
    const BuiltinLanguage got = LookupBuiltinLanguage(c.id, c.build);
    SCOPED_TRACE(::testing::Message() << "id 0x" << std::hex << c.id
                                      << (c.build == A ? " account library" : " program"));
    EXPECT_EQ(got.index, c.index);
    EXPECT_EQ(CodeOfIndex(got.index), c.code);
    EXPECT_EQ(got.right_to_left, c.right_to_left);
    EXPECT_EQ(got.unknown, c.unknown);
  }
  EXPECT_EQ(CodeOfIndex(-1), "EN");
  EXPECT_EQ(CodeOfIndex(kBuiltinLanguageCount), "EN");
}

TEST(LanguageFontTest, FontsByCode) {
  struct Case {
    const char* code;
    std::string_view face;
    int weight;
    int charset;
  };
  const Case cases[] = {
      {"SC", "\xE5\xAE\x8B\xE4\xBD\x93", 500, 134},
      {"TC", "\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", 500, 1},
      {"JPN", "MS UI Gothic", 300, 128},
      {"TAI", "Tahoma", 500, 1},
      {"EN", "Arial", 500, 1},
      {"ARB", "Arial", 500, 1},
      {"sc", "Arial", 500, 1},
      {"", "Arial", 500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const LanguageFont font = FontForCode(c.code);
    EXPECT_EQ(font.face, c.face);
    EXPECT_EQ(font.weight, c.weight);
    EXPECT_EQ(font.charset, c.charset);
    EXPECT_EQ(font.height, -12);
    EXPECT_EQ(font.quality, 0);
    EXPECT_EQ(font.pitch, 2);
    EXPECT_EQ(font.family, 0x30);
  }
}

}  // namespace
}  // namespace kex::language
