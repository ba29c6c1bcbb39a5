#include "common/language/language.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/debug_output.h"
#include "platform/file_util.h"
#include "platform/testing/temp_root.h"

namespace kex::language {
namespace {

namespace fs = std::filesystem;

constexpr LangId kEnglishUs = 0x0409;
constexpr LangId kGerman = 0x0407;
constexpr LangId kGreek = 0x0408;
constexpr LangId kArabic = 0x0401;
constexpr LangId kJapanese = 0x0411;

constexpr auto kProgram = LanguageBuild::kProgram;
constexpr auto kAccountLibrary = LanguageBuild::kAccountLibrary;

constexpr std::string_view kTexts = R"(<?xml version="1.0" encoding="UTF-8"?>
<Texts>
  <IDS_APP_TITLE><EN>Gatekeep</EN><GEM></GEM><TC>門禁</TC></IDS_APP_TITLE>
  <IDS_STOP><EN>Stop Service</EN><GEM>Dienst beenden</GEM><TC>停止服務</TC></IDS_STOP>
  <IDS_ONLY_EN><EN>Only English</EN></IDS_ONLY_EN>
  <IDS_NO_EN><FRA>Seulement</FRA></IDS_NO_EN>
  <IDS_CDATA><GEM><![CDATA[a < b & c]]></GEM></IDS_CDATA>
  <GROUP><IDS_NESTED><EN>nested</EN></IDS_NESTED></GROUP>
  <IDS_NEW_LANGUAGE>
    <LAN_NAME_1>Greek</LAN_NAME_1><LAN_OS_PRIID_1>8</LAN_OS_PRIID_1>
    <LAN_OS_SUBID_1>0</LAN_OS_SUBID_1><LAN_XMLID_1>GRK</LAN_XMLID_1>
    <LAN_FONT_1>Tahoma</LAN_FONT_1><LAN_RIGHTLEFT_1>0</LAN_RIGHTLEFT_1>
  </IDS_NEW_LANGUAGE>
</Texts>
)";

// The six elements of extra-language entry n.
std::string Entry(int n, std::string_view primary, std::string_view sub, std::string_view code,
                  std::string_view face = "Tahoma", std::string_view rtl = "0") {
  const std::string i = std::to_string(n);
  auto element = [&i](std::string_view tag, std::string_view value) {
    return "<" + std::string(tag) + i + ">" + std::string(value) + "</" + std::string(tag) + i +
           ">";
  };
  return element("LAN_NAME_", "Language " + i) + element("LAN_OS_PRIID_", primary) +
         element("LAN_OS_SUBID_", sub) + element("LAN_XMLID_", code) +
         element("LAN_FONT_", face) + element("LAN_RIGHTLEFT_", rtl);
}

std::string FileWithExtraList(std::string_view entries) {
  return "<Texts><IDS_STOP><EN>Stop Service</EN></IDS_STOP><IDS_NEW_LANGUAGE>" +
         std::string(entries) + "</IDS_NEW_LANGUAGE></Texts>";
}

class LanguageTest : public ::testing::Test {
 protected:
  LanguageTest() {
    previous_sink_ = platform::SetDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(debug_mutex_);
      debug_ += text;
    });
  }
  ~LanguageTest() override { platform::SetDebugOutputSink(std::move(previous_sink_)); }

  fs::path Write(std::string_view name, std::string_view content) {
    const fs::path path = temp_.root().Path(name);
    EXPECT_TRUE(platform::WriteFileAtomic(path, content).ok()) << path;
    return path;
  }
  fs::path WriteBranding(std::string_view content) { return Write("VIDOZADE.INI", content); }
  fs::path branding() const { return temp_.root().Path("VIDOZADE.INI"); }

  std::string debug() {
    std::lock_guard lock(debug_mutex_);
    return debug_;
  }
  void ClearDebug() {
    std::lock_guard lock(debug_mutex_);
    debug_.clear();
  }

  kex::testing::TempRoot temp_;

 private:
  platform::DebugSink previous_sink_;
  std::mutex debug_mutex_;
  std::string debug_;
};

TEST_F(LanguageTest, GetTextFallsBackToEnglishThenEmpty) {
  CLanguage lang(kGerman, kProgram, branding());
  ASSERT_TRUE(lang.LoadXml(Write("Gatekeep.xml", kTexts)));
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"IDS_STOP", "Dienst beenden"},
      {"IDS_APP_TITLE", "Gatekeep"},  // empty text in the current language
      {"IDS_ONLY_EN", "Only English"},
      {"IDS_NO_EN", ""},
      {"IDS_CDATA", "a < b & c"},
      {"IDS_NESTED", ""},  // keys sit directly under the document element
      {"IDS_MISSING", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lang.GetText(c.key), c.text) << c.key;
  EXPECT_TRUE(debug().empty());
}

TEST_F(LanguageTest, BrandingFileOverridesLanguage) {
  struct Case {
    const char* what;
    LangId system;
    std::optional<std::string_view> ini;  // nullopt: no branding file
    bool pass_branding_path;
    std::string_view code;
    bool right_to_left;
    std::string_view face;
    std::string_view stop_text;
  };
  const Case cases[] = {
      {"Lang=TC on English", kEnglishUs, "[General]\nLang=TC\n", true, "TC", false,
       kFaceTraditionalChinese, "停止服務"},
      {"right-to-left from the file", kGerman, "[General]\nLang=ARB\nLangRightToLeft=1\n", true,
       "ARB", true, "Arial", "Stop Service"},
      {"right-to-left defaults to 0", kArabic, "[General]\nLang=GEM\n", true, "GEM", false,
       "Arial", "Dienst beenden"},
      {"LangRightToLeft alone on Arabic", kArabic, "[General]\nLangRightToLeft=0\n", true, "ARB",
       true, "Arial", "Stop Service"},
      {"LangRightToLeft alone on English", kEnglishUs, "[General]\nLangRightToLeft=1\n", true,
       "EN", false, "Arial", "Stop Service"},
      {"NONE", kGerman, "[General]\nLang=NONE\nLangRightToLeft=1\n", true, "GEM", false, "Arial",
       "Dienst beenden"},
      {"other section", kJapanese, "[Other]\nLang=TC\n", true, "JPN", false, "MS UI Gothic",
       "Stop Service"},
      {"code cut to 5", kGerman, "[General]\nLang=TCXYZ9\n", true, "TCXYZ", false, "Arial",
       "Stop Service"},
      {"no branding file", kGerman, std::nullopt, true, "GEM", false, "Arial", "Dienst beenden"},
      {"folder not known", kGerman, "[General]\nLang=TC\n", false, "GEM", false, "Arial",
       "Dienst beenden"},
      {"over an extra language", kGreek, "[General]\nLang=TC\n", true, "TC", false,
       kFaceTraditionalChinese, "停止服務"},
      {"extra language kept", kGreek, "[General]\n", true, "GRK", false, "Tahoma",
       "Stop Service"},
  };
  const fs::path file = Write("Gatekeep.xml", kTexts);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(branding());
    if (c.ini) WriteBranding(*c.ini);
    CLanguage lang(c.system, kProgram, c.pass_branding_path ? branding() : fs::path());
    ASSERT_TRUE(lang.LoadXml(file));
    EXPECT_EQ(lang.code(), c.code);
    EXPECT_EQ(lang.IsRightToLeft(), c.right_to_left);
    EXPECT_EQ(lang.font().face, c.face);
    EXPECT_EQ(lang.GetText("IDS_STOP"), c.stop_text);
  }
}

TEST_F(LanguageTest, UnknownLanguageTakesFirstFittingExtraEntry) {
  struct Case {
    const char* what;
    LangId system;
    LanguageBuild build;
    std::string entries;
    std::string_view code;
    bool right_to_left;
    LanguageFont font;
  };
  const LanguageFont arial = FontForCode("EN");
  const Case cases[] = {
      {"sub-language 0 fits any", kGreek, kProgram, Entry(1, "8", "0", "GRK"), "GRK", false,
       FontWithFace("Tahoma")},
      {"exact sub-language", kGreek, kProgram, Entry(1, "8", "1", "GR1", "Verdana"), "GR1",
       false, FontWithFace("Verdana")},
      {"other sub-language", kGreek, kProgram, Entry(1, "8", "2", "GR2"), "EN", false, arial},
      {"first fitting entry wins", kGreek, kProgram,
       Entry(1, "7", "0", "DEU") + Entry(2, "8", "0", "ANY") + Entry(3, "8", "1", "GR1"), "ANY",
       false, FontWithFace("Tahoma")},
      {"reading stops at an incomplete entry", kGreek, kProgram,
       Entry(1, "7", "0", "DEU") +
           "<LAN_NAME_2>Greek</LAN_NAME_2><LAN_OS_PRIID_2>8</LAN_OS_PRIID_2>"
           "<LAN_OS_SUBID_2>0</LAN_OS_SUBID_2><LAN_XMLID_2>GR2</LAN_XMLID_2>"
           "<LAN_RIGHTLEFT_2>0</LAN_RIGHTLEFT_2>" +
           Entry(3, "8", "0", "GR3"),
       "EN", false, arial},
      {"reading starts at 1", kGreek, kProgram, Entry(2, "8", "0", "GR2"), "EN", false, arial},
      {"direction and face from the entry", 0x0420, kProgram,
       Entry(1, "32", "0", "URD", "Nafees", "1"), "URD", true, FontWithFace("Nafees")},
      {"numbers read like atoi", kGreek, kProgram, Entry(1, " 8 ", "0x5", "GRK", "Tahoma", "2"),
       "GRK", true, FontWithFace("Tahoma")},
      {"English counts as unknown", 0x0809, kProgram, Entry(1, "9", "2", "ENG"), "ENG", false,
       FontWithFace("Tahoma")},
      {"known language ignores the list", kGerman, kProgram, Entry(1, "7", "0", "DEU"), "GEM",
       false, arial},
      {"Chinese outside the range is not unknown", 0x0004, kProgram, Entry(1, "4", "0", "ZHO"),
       "EN", false, arial},
      {"Slovak in the programs is Czech", 0x041B, kProgram, Entry(1, "27", "0", "SVK"), "CZH",
       false, arial},
      {"Slovak in the account library", 0x041B, kAccountLibrary, Entry(1, "27", "0", "SVK"),
       "SVK", false, FontWithFace("Tahoma")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLanguage lang(c.system, c.build, branding());
    ASSERT_TRUE(lang.LoadXml(Write("Gatekeep.xml", FileWithExtraList(c.entries))));
    EXPECT_EQ(lang.code(), c.code);
    EXPECT_EQ(lang.IsRightToLeft(), c.right_to_left);
    EXPECT_EQ(lang.font(), c.font);
  }
}

TEST_F(LanguageTest, ExtraListHoldsAtMost40Entries) {
  for (const int greek_at : {40, 41}) {
    SCOPED_TRACE(greek_at);
    std::string entries;
    for (int n = 1; n < greek_at; ++n) entries += Entry(n, "7", "0", "DEU");
    entries += Entry(greek_at, "8", "0", "GRK");
    CLanguage lang(kGreek, kProgram, branding());
    ASSERT_TRUE(lang.LoadXml(Write("Gatekeep.xml", FileWithExtraList(entries))));
    EXPECT_EQ(lang.extra_languages().size(), 40u);
    EXPECT_EQ(lang.code(), greek_at == 40 ? "GRK" : "EN");
  }
}

TEST_F(LanguageTest, ExtraEntryFieldsAreCutAtCharacterBoundaries) {
  // Greek letters take two bytes each.
  const fs::path file = Write("Gatekeep.xml", FileWithExtraList(R"(
      <LAN_NAME_1>ΕλληνικάΕλληνικάΕλληνικά</LAN_NAME_1><LAN_OS_PRIID_1>8</LAN_OS_PRIID_1>
      <LAN_OS_SUBID_1>0</LAN_OS_SUBID_1><LAN_XMLID_1>GRKXYZ</LAN_XMLID_1>
      <LAN_FONT_1>Palatino Linotype</LAN_FONT_1><LAN_RIGHTLEFT_1>0</LAN_RIGHTLEFT_1>)"));
  struct Case {
    LanguageBuild build;
    std::string_view name;
  };
  const Case cases[] = {
      {kProgram, "Ελληνικ"},                 // 14 of 15 bytes
      {kAccountLibrary, "ΕλληνικάΕλληνικ"},  // 30 of 31 bytes
  };
  for (const Case& c : cases) {
    CLanguage lang(kGreek, c.build, branding());
    ASSERT_TRUE(lang.LoadXml(file));
    ASSERT_EQ(lang.extra_languages().size(), 1u);
    const ExtraLanguage& entry = lang.extra_languages()[0];
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.code, "GRKXY");
    EXPECT_EQ(entry.face, "Palatino Linoty");
    EXPECT_EQ(lang.code(), "GRKXY");
    EXPECT_EQ(lang.font().face, "Palatino Linoty");
  }
}

TEST_F(LanguageTest, FileThatDoesNotParseLeavesObjectUnloaded) {
  WriteBranding("[General]\nLang=TC\nLangRightToLeft=1\n");
  const fs::path bad = Write("Gatekeep.xml", "<Texts><IDS_STOP><EN>Stop</EN></Texts>");
  const fs::path missing = temp_.root().Path("Missing.xml");
  for (const fs::path& path : {bad, missing}) {
    SCOPED_TRACE(path);
    CLanguage lang(kGerman, kProgram, branding());
    EXPECT_FALSE(lang.LoadXml(path));
    EXPECT_FALSE(lang.IsLoaded());
    EXPECT_EQ(lang.GetText("IDS_STOP"), "");

    const std::string prefix = "Failed to load(" + path.string() + ") : ";
    const std::string text = debug();
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_GT(text.size(), prefix.size() + 1) << "the parser's reason is missing";
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line only: " << text;

    // The branding override applies all the same.
    EXPECT_EQ(lang.code(), "TC");
    EXPECT_EQ(lang.font(), FontForCode("TC"));
    EXPECT_TRUE(lang.IsRightToLeft());

    // Not loaded yet, so a later call loads.
    EXPECT_TRUE(lang.LoadXml(Write("Good.xml", kTexts)));
    EXPECT_EQ(lang.GetText("IDS_STOP"), "停止服務");
    ClearDebug();
  }
}

TEST_F(LanguageTest, SecondLoadXmlDoesNotReload) {
  const fs::path file = Write("Gatekeep.xml", kTexts);
  CLanguage lang(kGerman, kProgram, branding());
  ASSERT_TRUE(lang.LoadXml(file));

  Write("Gatekeep.xml", "<Texts><IDS_STOP><GEM>Neu</GEM></IDS_STOP></Texts>");
  WriteBranding("[General]\nLang=TC\n");
  EXPECT_TRUE(lang.LoadXml(file));
  EXPECT_TRUE(lang.LoadXml(temp_.root().Path("Missing.xml")));
  EXPECT_EQ(lang.GetText("IDS_STOP"), "Dienst beenden");
  EXPECT_EQ(lang.code(), "GEM");
  EXPECT_TRUE(debug().empty()) << debug();
}

TEST_F(LanguageTest, GetTextFromSeveralThreads) {
  constexpr int kKeys = 64;
  std::string xml = "<Texts>";
  for (int i = 0; i < kKeys; ++i) {
    const std::string n = std::to_string(i);
    // Odd keys have no German text and fall back to English.
    xml += "<IDS_K" + n + "><EN>en " + n + "</EN>" + (i % 2 ? "" : "<GEM>de " + n + "</GEM>") +
           "</IDS_K" + n + ">";
  }
  xml += "</Texts>";
  CLanguage lang(kGerman, kProgram, branding());
  ASSERT_TRUE(lang.LoadXml(Write("Gatekeep.xml", xml)));

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&lang, &wrong, t] {
      for (int round = 0; round < 200; ++round) {
        for (int k = 0; k < kKeys; ++k) {
          const int i = (k + t * 7) % kKeys;
          const std::string n = std::to_string(i);
          if (lang.GetText("IDS_K" + n) != (i % 2 ? "en " : "de ") + n) ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kex::language
