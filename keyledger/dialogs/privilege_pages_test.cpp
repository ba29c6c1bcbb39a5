/*
 * Tests how page definitions are read from the resource text and an optional language lookup, and
 * how PrivilegePageModel and PrivilegeSheetModel map those pages onto PrivilegeSet bits. A page
 * model is built from one definition and then given a set and a limit set through Load. Item,
 * GroupBox, BoxLabel and Read report its state, while SetItem, SetBox, SelectAll and
 * SetSecondsText edit it within the limit. Leave checks the connection-time field before a tab may
 * be left. The sheet holds one page model per tab over an array of sets indexed by page number
 * minus one, and ReadInto writes them back.
 */
#include "keyledger/dialogs/privilege_pages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "keyledger/dialogs/test_setup.h"
#include "keyledger/dialogs/test_texts.h"

namespace kex::keyledger::dialogs {
namespace {

using testing::MakeSet;

// MakeSet takes the camera mask, function word, audio mask and second function word in that order,
// as the channel and item tests show. This limit allows every bit, so only page-specific rules
// disable a box.
const PrivilegeSet kAllowAll = MakeSet(kAllBits, 0xFFFF, kAllBits, 0xFFFF);

// Compares the whole struct byte by byte, so the reserved bytes after fn2 must match as well as
// the privilege words.
bool Same(const PrivilegeSet& a, const PrivilegeSet& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TextLookup Texts(std::map<std::string, std::string> texts) {
  // The lambda owns its own copy of the map. A key with no entry yields an empty string, and the
  // reader then falls back to the resource text.
  return [texts = std::move(texts)](std::string_view key) {
    const auto it = texts.find(std::string(key));
    return it == texts.end() ? std::string() : it->second;
  };
}

const PageDefinitions& Stock() {
  // Parsed once on first use with an empty lookup, so captions and item texts come from the
  // resource alone. Every test and the sheet fixture share this instance.
  static const PageDefinitions definitions = ReadPageDefinitions(MeminiText(), {});
  return definitions;
}

// Looks pages up by number, not position, because page 7 is absent and the pages after it sit one
// place earlier. A missing number throws, so the test fails instead of reading past the list.
const PageDefinition& StockPage(int number) {
  for (const PageDefinition& page : Stock().pages) {
    if (page.number == number) return page;
  }
  throw std::out_of_range("no page " + std::to_string(number));
}

// A page of `kind` with `items` items and both groups.
PageDefinition Made(PageKind kind, int items) {
  // Number 1, the given kind and both group titles set; item texts are numbered and have empty
  // tips. Only the kind decides which function bit each item maps to.
  PageDefinition page;
  page.number = 1;
  page.kind = kind;
  page.camera_title = "Camera";
  page.audio_title = "Audio";
  for (int i = 1; i <= items; ++i) page.items.push_back({"item " + std::to_string(i), "", ""});
  return page;
}

// Defaults to kAllowAll so tests that are not about the limit see every box enabled.
PrivilegePageModel Loaded(PageDefinition page, const PrivilegeSet& set, const PrivilegeSet& limit = kAllowAll) {
  PrivilegePageModel model(std::move(page), testing::KeyTexts());
  model.Load(set, {}, limit);
  return model;
}

std::vector<std::string> TabCaptions(const PageDefinitions& definitions) {
  std::vector<std::string> captions;
  for (const PageDefinition& page : definitions.pages) {
    // Only pages flagged as tabs count, in definition order. Disabled pages and pages beyond
    // page_slots stay in pages but are skipped here.
    if (page.tab) captions.push_back(page.caption);
  }
  return captions;
}

TEST(PageDefinitionsTest, TheResourceMakesTheSixTabs) {
  const std::string_view memini = MeminiText();
  ASSERT_NE(memini.find("[APPage]\r\n"), std::string_view::npos);
  // Every line feed in the resource must follow a carriage return, so the CRLF text in the parser
  // cases below matches the stock resource.
  for (std::size_t at = memini.find('\n'); at != std::string_view::npos; at = memini.find('\n', at + 1)) {
    ASSERT_EQ(memini[at - 1], '\r') << "a bare line feed at " << at;
  }
  const PageDefinitions& d = Stock();
  EXPECT_EQ(d.page_slots, 16);
  EXPECT_EQ(TabCaptions(d),
            (std::vector<std::string>{"Station", "Replay", "Portal", "Control Center", "Shroud", "Other"}));
  // Nine pages are read but only six are tabs.
  std::vector<int> numbers;
  for (const PageDefinition& page : d.pages) numbers.push_back(page.number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9, 10}));  // page 7 is never created
  EXPECT_EQ(StockPage(5).kind, PageKind::kPortal);
  EXPECT_EQ(StockPage(8).kind, PageKind::kControlCenter);
  EXPECT_EQ(StockPage(10).kind, PageKind::kOther);
  EXPECT_EQ(StockPage(2).kind, PageKind::kPlain);
  EXPECT_EQ(StockPage(2).audio_title, "");  // Relay: a camera group only
  EXPECT_EQ(StockPage(8).camera_title, "");

  const PageDefinition& station = StockPage(1);
  // Station has 18 items: the first 16 use fn and the last two use fn2, as EachItemHasItsBit
  // shows.
  ASSERT_EQ(station.items.size(), 18u);
  EXPECT_EQ(station.camera_title, "Camera (Live)");
  // A ## in a resource tip becomes a CRLF line break.
  EXPECT_EQ(station.items[0].tip, "Privilege of:\r\n   Start Camera Monitor/IO Monitor");
  EXPECT_EQ(station.items[9].tip2.substr(0, 37), "   Counter Application Setting\r\n   PO");
  EXPECT_EQ(station.items[17].text, "Exit System");
  EXPECT_EQ(station.items[17].tip, "");
  // On Portal, item 16 turns the connection-time field on and off.
  EXPECT_EQ(StockPage(5).items[15].text, "Limit Connection Time");
  // Only ten items, so this page has no item 11 and therefore no seconds field.
  EXPECT_EQ(StockPage(8).items.size(), 10u);
}

TEST(PageDefinitionsTest, ResourceAndLanguageCases) {
  // Keys 0 and x are not page numbers and are ignored, so only 1, 2 and 3 become pages.
  const std::string pages = "[APPage]\r\n1=A\r\n2=B\r\n3=C\r\n0=Zero\r\nx=Word\r\n";
  struct Case {
    const char* name;
    std::string memini;
    std::map<std::string, std::string> language;
    int slots;
    std::vector<std::string> tabs;
  };
  // No in [DisSection] is how many of the numbered entries that follow it apply: with No=1 only
  // 1=2 disables a page, and 2=3 is ignored. AccCam sets page_slots, and pages numbered above it
  // are not tabs. APPage_<n> in the language replaces page n's caption.
  const Case cases[] = {
      {"no resource", "", {}, 16, {}},
      {"only the first No entries disable", "[DisSection]\r\nNo=1\r\n1=2\r\n2=3\r\n" + pages, {}, 16, {"A", "C"}},
      {"No missing disables nothing", "[DisSection]\r\n1=2\r\n" + pages, {}, 16, {"A", "B", "C"}},
      {"pages beyond the slots are no tabs", "[Setup]\r\nAccCam=2\r\n" + pages, {}, 2, {"A", "B"}},
      {"language captions", pages, {{"APPage_2", "Bee"}}, 16, {"A", "Bee", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageDefinitions d = ReadPageDefinitions(c.memini, Texts(c.language));
    EXPECT_EQ(d.page_slots, c.slots);
    EXPECT_EQ(TabCaptions(d), c.tabs);
    if (!c.memini.empty()) { EXPECT_EQ(d.pages.size(), 3u); }  // keys 0 and "x" are no pages
  }
}

TEST(PageDefinitionsTest, ItemsFromTheLanguageElseTheResource) {
  // Item 3 has no text, so reading stops there and item 4 is never reached even though the
  // resource defines it.
  const std::string memini =
      "[APPage]\r\n1=Station\r\n[Station]\r\nGroupText=Camera (Live)\r\n"
      "1=Monitor Start\r\nExp1=Line##Two\r\n2=Monitor Stop\r\n4=Never read\r\n";
  const PageDefinitions d =
      ReadPageDefinitions(memini, Texts({{"TAB1_2", "Arrêt"}, {"TAB1_2_Tip2", "a##b"}, {"TAB1_GroupText_A", "Son"}}));
  ASSERT_EQ(d.pages.size(), 1u);
  const PageDefinition& page = d.pages[0];
  ASSERT_EQ(page.items.size(), 2u);  // item 3 has no text anywhere
  EXPECT_EQ(page.items[0].text, "Monitor Start");
  // Exp1 in the resource gives item 1's tip, with ## turned into CRLF.
  EXPECT_EQ(page.items[0].tip, "Line\r\nTwo");
  // The language text wins over the resource's Monitor Stop.
  EXPECT_EQ(page.items[1].text, "Arrêt");
  EXPECT_EQ(page.items[1].tip, "");
  EXPECT_EQ(page.items[1].tip2, "a\r\nb");
  // GroupText in the page section becomes the camera title.
  EXPECT_EQ(page.camera_title, "Camera (Live)");
  EXPECT_EQ(page.audio_title, "Son");
  // There is no APPage_1 key, so the caption stays as in [APPage].
  EXPECT_EQ(page.caption, "Station");
}

TEST(PrivilegePageTest, EachItemHasItsBit) {
  struct Case {
    PageKind kind;
    int item;
    uint16_t fn, fn2;
    int row, column;
  };
  // Items 1 to 16 use fn bit item-1 in column 1, with row equal to the item. From item 17 on they
  // move to column 2, row item-16, and into fn2. Station and Plain use bit item-17, so item 20
  // gives 0x0008. Portal and Control Center use bit item-5, so item 17 gives bit 12 (0x1000) and
  // item 20 gives bit 15 (0x8000).
  const Case cases[] = {
      {PageKind::kStation, 1, 0x0001, 0, 1, 1},       {PageKind::kStation, 16, 0x8000, 0, 16, 1},
      {PageKind::kStation, 17, 0, 0x0001, 1, 2},      {PageKind::kStation, 18, 0, 0x0002, 2, 2},
      {PageKind::kPlain, 20, 0, 0x0008, 4, 2},        {PageKind::kPortal, 17, 0, 0x1000, 1, 2},
      {PageKind::kControlCenter, 20, 0, 0x8000, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << " item " << c.item);
    // Every kind gets 20 items so item 20 exists, and an empty set under the full limit leaves
    // each box enabled and unchecked.
    PrivilegePageModel page = Loaded(Made(c.kind, 20), {});
    const PageBox box = page.Item(c.item);
    EXPECT_TRUE(box.enabled);
    EXPECT_FALSE(box.checked);
    EXPECT_EQ(box.row, c.row);
    EXPECT_EQ(box.column, c.column);
    page.SetItem(c.item, true);
    EXPECT_TRUE(page.Item(c.item).checked);
    // Checking one item sets exactly its bit and no other.
    EXPECT_TRUE(Same(page.Read(), MakeSet(0, c.fn, 0, c.fn2)));
    page.SetItem(c.item, false);
    EXPECT_TRUE(Same(page.Read(), PrivilegeSet{}));
  }
}

TEST(PrivilegePageTest, ChannelsShowInTheirGroupAndBox) {
  struct Case {
    int channel, group, box;
  };
  // Channel n sits in group (n-1)/16 and box (n-1)%16. For channel 20 that is 19/16 = 1 and 19%16
  // = 3.
  for (const Case c : {Case{1, 0, 0}, Case{17, 1, 0}, Case{20, 1, 3}, Case{64, 3, 15}}) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(ChannelBox(c.channel).group, c.group);
    EXPECT_EQ(ChannelBox(c.channel).box, c.box);
    for (const Channels which : {Channels::kCamera, Channels::kAudio}) {
      // Channel n is bit n-1 of the 64-bit camera or audio mask.
      const uint64_t bit = uint64_t{1} << (c.channel - 1);
      PrivilegePageModel page = Loaded(Made(PageKind::kPlain, 1),
                                       which == Channels::kCamera ? MakeSet(bit, 0, 0, 0) : MakeSet(0, 0, bit, 0));
      // Box labels follow the shown group, so the group holding the channel must be shown first.
      page.ShowGroup(which, c.group);
      EXPECT_EQ(page.BoxLabel(which, c.box), std::to_string(c.channel));
      for (int b = 0; b < kGroupBoxes; ++b) EXPECT_EQ(page.GroupBox(which, b).checked, b == c.box) << b;
      page.SetBox(which, c.box, false);
      EXPECT_TRUE(Same(page.Read(), PrivilegeSet{}));
    }
  }
}

TEST(PrivilegePageTest, NextWrapsAroundAndRelabels) {
  PrivilegePageModel page = Loaded(Made(PageKind::kPlain, 1), {});
  // Each NextGroup moves on by 16 channels, so box 0 reads 17, 33 and 49, then wraps back to 1.
  const int starts[] = {17, 33, 49, 1};
  for (const int first : starts) {
    page.NextGroup(Channels::kCamera);
    EXPECT_EQ(page.BoxLabel(Channels::kCamera, 0), std::to_string(first));
  }
  EXPECT_EQ(page.shown_group(Channels::kCamera), 0);
  EXPECT_EQ(page.shown_group(Channels::kAudio), 0);  // the groups move on their own
}

TEST(PrivilegePageTest, TheLimitSetBoundsEveryBox) {
  // Allowed bits: camera channels 1 and 17 (bits 0 and 16), item 1 (fn bit 0), audio channel 64
  // (bit 63), and nothing in fn2.
  const PrivilegeSet limit = MakeSet(0x0000'0000'0001'0001, 0x0001, 0x8000'0000'0000'0000, 0x0000);
  // Loaded with item 2 (fn 0x0002) and item 18 (fn2 0x0002) on; the limit allows neither of them.
  PrivilegePageModel page = Loaded(Made(PageKind::kStation, 18), MakeSet(0, 0x0002, 0, 0x0002), limit);
  EXPECT_TRUE(page.Item(1).enabled);
  EXPECT_FALSE(page.Item(2).enabled);
  EXPECT_FALSE(page.Item(18).enabled);
  EXPECT_TRUE(page.GroupBox(Channels::kCamera, 0).enabled);
  EXPECT_FALSE(page.GroupBox(Channels::kCamera, 1).enabled);
  page.SetItem(2, false);  // a disabled box keeps its bit
  // Setting a disabled camera box is ignored too, so Read returns the loaded set unchanged.
  page.SetBox(Channels::kCamera, 1, true);
  EXPECT_TRUE(Same(page.Read(), MakeSet(0, 0x0002, 0, 0x0002)));
  page.NextGroup(Channels::kCamera);
  EXPECT_TRUE(page.GroupBox(Channels::kCamera, 0).enabled);  // camera 17
  // Audio group 3 holds channels 49 to 64, and only box 15, channel 64, is in the limit.
  page.ShowGroup(Channels::kAudio, 3);
  EXPECT_TRUE(page.GroupBox(Channels::kAudio, 15).enabled);
  EXPECT_FALSE(page.GroupBox(Channels::kAudio, 14).enabled);

  // Turning editing off disables even the boxes the limit allows, and the group step buttons as
  // well.
  page.set_editable(false);
  EXPECT_FALSE(page.Item(1).enabled);
  EXPECT_FALSE(page.GroupBox(Channels::kCamera, 0).enabled);
  EXPECT_FALSE(page.group_buttons_enabled(Channels::kCamera));
}

TEST(PrivilegePageTest, SelectAndUnselectAllCoverTheFourGroupsWithinTheLimit) {
  // Limit bits by group of 16: group 0 has bits 0 and 15, group 1 bits 16 to 19, group 2 bits 36
  // to 39, and group 3 bits 56 to 59.
  const uint64_t limit = 0x0F00'00F0'000F'8001;
  const uint64_t loaded = 0x1000'0100'0010'0002;  // bits the limit does not allow
  for (const Channels which : {Channels::kCamera, Channels::kAudio}) {
    SCOPED_TRACE(which == Channels::kCamera ? "camera" : "audio");
    const auto set = [&](uint64_t mask) {
      return which == Channels::kCamera ? MakeSet(mask, 0x1234, 0, 0) : MakeSet(0, 0x1234, mask, 0);
    };
    PrivilegePageModel page = Loaded(Made(PageKind::kPlain, 1), set(loaded), set(limit));
    page.ShowGroup(which, 2);
    // Select All covers all four groups, not only the shown group 2. It keeps the loaded bits that
    // lie outside the limit and leaves fn 0x1234 untouched.
    page.SelectAll(which);
    EXPECT_TRUE(Same(page.Read(), set(loaded | limit)));
    EXPECT_EQ(page.shown_group(which), 2);
    // Unselect All clears only the limit's bits, so the loaded bits it could not have set survive.
    page.UnselectAll(which);
    EXPECT_TRUE(Same(page.Read(), set(loaded)));
  }
}

TEST(PrivilegePageTest, StationHidesItems12And15AndKeepsTheirBits) {
  // 0x4800 is fn bits 11 and 14, which are items 12 and 15. Both are hidden on Station, and
  // SetItem cannot clear them.
  PrivilegePageModel page = Loaded(StockPage(1), MakeSet(0, 0x4800, 0, 0));
  EXPECT_FALSE(page.Item(12).visible);
  EXPECT_FALSE(page.Item(15).visible);
  EXPECT_TRUE(page.Item(13).visible);
  page.SetItem(12, false);
  page.SetItem(15, false);
  EXPECT_EQ(page.Read().fn, 0x4800);
}

TEST(PrivilegePageTest, ReplayItem6GatesThePage) {
  // Replay is page 3. Item 6 (fn bit 5, 0x0020) starts off, while item 1, camera channel 1 and
  // audio channel 1 are on.
  PrivilegePageModel page = Loaded(StockPage(3), MakeSet(0x1, 0x0001, 0x1, 0));
  EXPECT_FALSE(page.Item(4).visible);
  const auto others_enabled = [&](bool on) {
    for (const int item : {1, 2, 3, 5, 7}) EXPECT_EQ(page.Item(item).enabled, on) << item;
    for (const Channels which : {Channels::kCamera, Channels::kAudio}) {
      EXPECT_EQ(page.GroupBox(which, 0).enabled, on);
      EXPECT_EQ(page.group_buttons_enabled(which), on);
    }
  };
  // While item 6 is off it stays enabled, but every other item, the boxes and the group buttons
  // are disabled.
  EXPECT_TRUE(page.Item(6).enabled);
  others_enabled(false);
  page.SelectAll(Channels::kCamera);  // refused while gated
  page.SetItem(1, false);
  // Neither the refused Select All nor clearing item 1 changed the set.
  EXPECT_TRUE(Same(page.Read(), MakeSet(0x1, 0x0001, 0x1, 0)));

  page.SetItem(6, true);
  // Item 6 adds 0x0020 to item 1's 0x0001.
  EXPECT_EQ(page.Read().fn, 0x0021);
  others_enabled(true);
  page.SetItem(6, false);
  EXPECT_EQ(page.Read().fn, 0x0001);
  others_enabled(false);
}

TEST(PrivilegePageTest, TheConnectionTimeMustBe10To3600Seconds) {
  struct Case {
    const char* typed;
    bool refused;
    uint16_t fn2;  // item 17 (bit 12) stays set
  };
  // Portal keeps the seconds in fn2 beside item 17's bit 12, so a loaded 300 reads as 0x1000|0x12C
  // = 0x112C. Text from 10 to 3600 is stored: 10 gives 0x100A and 3600 gives 0x1000|0xE10 =
  // 0x1E10. Text below 10, above 3600, empty or not a number is refused and leaves 0x112C.
  const Case cases[] = {{"5", true, 0x112C},    {"9", true, 0x112C},   {"3601", true, 0x112C}, {"", true, 0x112C},
                        {"12a", true, 0x112C},  {"10", false, 0x100A}, {"3600", false, 0x1E10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Item 16 (fn 0x8000) is on, which enables the field.
    PrivilegePageModel page = Loaded(StockPage(5), MakeSet(0, 0x8000, 0, 0x1000 | 300));
    ASSERT_TRUE(page.has_seconds());
    EXPECT_TRUE(page.seconds_enabled());
    EXPECT_EQ(page.seconds_text(), "300");
    // Unchanged text is never refused.
    EXPECT_FALSE(page.Leave());
    page.SetSecondsText(c.typed);
    const std::optional<DialogMessage> refusal = page.Leave();
    EXPECT_EQ(refusal.has_value(), c.refused);
    // The expected text is the message key in brackets.
    if (refusal) { EXPECT_EQ(refusal->text, "[IDS_X82_PW_WEB_TIME_ERR]"); }
    EXPECT_EQ(page.Read().fn2, c.fn2);

    page.SetItem(16, false);  // off: empty field, 10 seconds, nothing to refuse
    EXPECT_FALSE(page.seconds_enabled());
    EXPECT_EQ(page.seconds_text(), "");
    // 0x1000|10 = 0x100A: item 17 keeps its bit and the seconds drop to 10.
    EXPECT_EQ(page.Read().fn2, 0x100A);
    EXPECT_FALSE(page.Leave());
  }
}

TEST(PrivilegePageTest, AConnectionTimeAsStoredIsNeverRefusedUntilChanged) {
  // A stored 0 is outside the range, yet leaving is allowed while the text is untouched.
  PrivilegePageModel page = Loaded(StockPage(5), MakeSet(0, 0x8000, 0, 0x0000));
  EXPECT_EQ(page.seconds_text(), "0");
  EXPECT_FALSE(page.Leave());
  EXPECT_EQ(page.Read().fn2, 0);

  page.Load(MakeSet(0, 0x0000, 0, 0x0000), {}, kAllowAll);
  EXPECT_FALSE(page.seconds_enabled());
  EXPECT_EQ(page.seconds_text(), "");
  EXPECT_EQ(page.Read().fn2, 0);  // shown empty, stored as it was
  page.SetItem(16, true);         // switched on: its stored 0 must be corrected
  EXPECT_EQ(page.seconds_text(), "0");
  // Switching the item on makes the out-of-range 0 count as changed, so Leave now returns a
  // refusal.
  EXPECT_TRUE(page.Leave());

  // The field needs its item's bit in the limit set too.
  page.Load(MakeSet(0, 0x8000, 0, 300), {}, MakeSet(kAllBits, 0x7FFF, kAllBits, 0xFFFF));
  // fn 0x7FFF leaves out item 16's bit, so the field is disabled but still shows the stored 300.
  EXPECT_FALSE(page.seconds_enabled());
  EXPECT_EQ(page.seconds_text(), "300");

  // Control Center's list has no item 11, so no field.
  EXPECT_FALSE(Loaded(StockPage(8), MakeSet(0, 0x0400, 0, 300)).has_seconds());
  // On Control Center, item 11 (fn 0x0400, bit 10) plays the part that item 16 plays on Portal, so
  // a made page with 11 items gets the field.
  EXPECT_TRUE(Loaded(Made(PageKind::kControlCenter, 11), MakeSet(0, 0x0400, 0, 300)).seconds_enabled());
}

TEST(PrivilegePageTest, OtherShowsItems4And5InTheFirstRows) {
  // Page 10 shows only items 4 and 5, moved up to rows 1 and 2. Hidden items still report a row of
  // at least 1.
  const PrivilegePageModel page = Loaded(StockPage(10), {});
  for (int item = 1; item <= 7; ++item) {
    SCOPED_TRACE(item);
    const PageBox box = page.Item(item);
    EXPECT_EQ(box.visible, item == 4 || item == 5);
    if (box.visible) { EXPECT_EQ(box.row, item - 3); }
    EXPECT_GE(box.row, 1);
  }
}

TEST(PrivilegePageTest, EveryEditKeepsTheBytesAfterFunctionWord2) {
  PrivilegeSet set = MakeSet(0, 0, 0, 0);
  // Distinct bytes from 0xA0 onwards in all 20 reserved bytes, so any overwrite or shift would
  // show.
  for (int i = 0; i < 20; ++i) set.reserved[i] = static_cast<uint8_t>(0xA0 + i);
  PrivilegePageModel page = Loaded(StockPage(5), set);
  page.SetItem(1, true);
  page.SetItem(16, true);
  page.SetSecondsText("600");
  page.SelectAll(Channels::kAudio);
  // Item, seconds and Select All edits all leave the reserved bytes as loaded.
  EXPECT_EQ(std::memcmp(page.Read().reserved, set.reserved, sizeof set.reserved), 0);
}

struct SheetFixture {
  SheetFixture() : sheet(Stock(), testing::KeyTexts()) {
    for (int p = 0; p < kPageSlots; ++p) {
      // Each slot gets its own pattern, scaled by p+1, shifted by p or XORed with p, so a set read
      // back from the wrong slot fails the comparison.
      sets[static_cast<std::size_t>(p)] =
          MakeSet(0x0123'4567'89AB'CDEFull * static_cast<uint64_t>(p + 1), static_cast<uint16_t>(0x1111 * p),
                  ~uint64_t{0} >> p, static_cast<uint16_t>(0xF00F ^ p));
      // Reserved bytes p*20+i are unique across slots as well.
      for (int i = 0; i < 20; ++i) sets[static_cast<std::size_t>(p)].reserved[i] = static_cast<uint8_t>(p * 20 + i);
      // Empty defaults and one editable mask shared by every level page.
      level.pages[p].defaults = {};
      level.pages[p].editable = MakeSet(0xFFFF'0000'FFFF'0000ull, 0x5555, 0x00FF'00FF'00FF'00FFull, 0xAAAA);
    }
    // The sheet is loaded here, so tests that change sets or level must call Load again.
    sheet.Load(sets, level);
  }

  PrivilegeSheetModel sheet;
  std::array<PrivilegeSet, kPageSlots> sets{};
  LevelTemplate level{};
};

TEST(PrivilegeSheetTest, BrowsingReadsBackEverySetUnchanged) {
  SheetFixture f;
  // Visiting each tab and stepping both groups changes only what is shown, never a set.
  for (int tab = 0; tab < static_cast<int>(f.sheet.tabs().size()); ++tab) {
    EXPECT_FALSE(f.sheet.SelectTab(tab));
    EXPECT_EQ(f.sheet.current_tab(), tab);
    for (const Channels which : {Channels::kCamera, Channels::kAudio}) f.sheet.TabPage(tab).NextGroup(which);
  }
  EXPECT_FALSE(f.sheet.Leave());
  // read starts as a copy of the sets, so slots with no sheet page compare equal whether or not
  // ReadInto writes them.
  std::array<PrivilegeSet, kPageSlots> read = f.sets;
  f.sheet.ReadInto(read);
  for (int p = 0; p < kPageSlots; ++p) EXPECT_TRUE(Same(read[p], f.sets[p])) << "set " << p;
}

TEST(PrivilegeSheetTest, PagesEditTheirOwnSetWithTheirLevelPage) {
  SheetFixture f;
  f.level.pages[2].editable = MakeSet(0, 0x0020, 0, 0);  // Replay: only "Execute EventLog"
  // Slot 2's fn is zeroed so the read-back shows only what SetItem adds.
  f.sets[2].fn = 0;
  f.sheet.Load(f.sets, f.level);
  // Tabs are numbered by position: tab 1 is Replay, page 3.
  ASSERT_FALSE(f.sheet.SelectTab(1));
  PrivilegePageModel& replay = f.sheet.TabPage(1);
  EXPECT_EQ(replay.definition().caption, "Replay");
  // Item 1 is outside the level page's editable mask.
  EXPECT_FALSE(replay.Item(1).enabled);
  replay.SetItem(6, true);

  // Zeroed here, so slots with no sheet page end up zero.
  std::array<PrivilegeSet, kPageSlots> read{};
  f.sheet.ReadInto(read);
  EXPECT_EQ(read[2].fn, 0x0020);
  EXPECT_TRUE(Same(read[6], PrivilegeSet{}));   // page 7 is not in the sheet
  EXPECT_TRUE(Same(read[10], PrivilegeSet{}));  // nor are pages 11..20
  // Station was not edited and reads back exactly as loaded.
  EXPECT_TRUE(Same(read[0], f.sets[0]));

  // set_editable on the sheet reaches every page, not only the current tab.
  f.sheet.set_editable(false);
  EXPECT_FALSE(f.sheet.TabPage(1).Item(6).enabled);
  EXPECT_FALSE(f.sheet.TabPage(0).Item(1).enabled);
}

TEST(PrivilegeSheetTest, ABadConnectionTimeKeepsThePortalTab) {
  SheetFixture f;
  // Portal is page 5, slot 4 and tab 2. The full limit together with item 16 on enables the
  // seconds field.
  f.level.pages[4].editable = kAllowAll;
  f.sets[4].fn = 0x8000;
  f.sheet.Load(f.sets, f.level);
  ASSERT_FALSE(f.sheet.SelectTab(2));
  f.sheet.TabPage(2).SetSecondsText("9");
  // Switching tabs first runs the current page's Leave, and a refusal keeps the current tab.
  const std::optional<DialogMessage> refusal = f.sheet.SelectTab(0);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text, "[IDS_X82_PW_WEB_TIME_ERR]");
  EXPECT_EQ(refusal->title, "[IDS_PW_ERROR_TITLE]");
  EXPECT_EQ(f.sheet.current_tab(), 2);
  EXPECT_TRUE(f.sheet.Leave());
  // A value in range lets the switch go through.
  f.sheet.TabPage(2).SetSecondsText("90");
  EXPECT_FALSE(f.sheet.SelectTab(0));
  EXPECT_EQ(f.sheet.current_tab(), 0);
}

TEST(PrivilegeSheetTest, NoResourceNoPages) {
  // An empty resource gives no pages, and with an empty lookup the texts fall back to their
  // English defaults.
  PrivilegeSheetModel sheet(ReadPageDefinitions("", {}), {});
  EXPECT_TRUE(sheet.tabs().empty());
  EXPECT_EQ(sheet.current_tab(), -1);
  EXPECT_FALSE(sheet.Leave());
  EXPECT_EQ(sheet.texts().select_all, "Select All");
}

}  // namespace
}  // namespace kex::keyledger::dialogs
