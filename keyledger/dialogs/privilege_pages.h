// The privilege pages of the account setup window: one page per application,
// each editing one of an account's twenty privilege sets (which functions the
// application may perform, which cameras and audio channels it may use),
// shown as the tabs of a sheet.
//
// Which pages exist, which are shown and their texts come from the definition
// resource (MeminiText(), INI text) and the language table: ReadPageDefinitions
// turns both into PageDefinitions once, when the window is made.
//
// A page works on a copy of the account's set: every edit changes that copy's
// bits at once, and Read() returns it, so bits the page does not show (hidden
// items, items beyond the page's list, the twenty bytes after function word 2)
// come back exactly as loaded, and a page that was only looked at reads back
// unchanged.
//
// Numbering: pages and items are 1-based (item i of page p is language key
// "TAB<p>_<i>"); camera and audio groups are 0..3 and the boxes of a group
// 0..15, box b of group g showing channel 16g + b + 1.
//
// Thread-safety: pure functions and single-thread classes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/dialogs/dialog_text.h"
#include "keyledger/store/layout.h"

namespace kex::keyledger::dialogs {

// The definition resource compiled into the library (INI text, CR LF).
std::string_view MeminiText();

inline constexpr int kMaxPageItems = 20;  // 16 in the first column, 4 in the second
inline constexpr int kColumnItems = 16;
inline constexpr int kGroupBoxes = 16;
inline constexpr int kChannelGroups = 4;
inline constexpr int kMinSeconds = 10;
inline constexpr int kMaxSeconds = 3600;

enum class PageKind { kPlain, kStation, kReplay, kPortal, kControlCenter, kShroud, kOther };

struct PageItem {
  std::string text;
  std::string tip;   // explanation, "" = none; line breaks as "\r\n"
  std::string tip2;  // its continuation, "" = none
};

struct PageDefinition {
  int number = 0;    // 1-based; edits privilege set number - 1
  std::string key;   // the page's key in [APPage]
  std::string name;  // the page's name in [APPage] (its section in the resource)
  std::string caption;
  std::string camera_title;  // "" = the page has no camera group
  std::string audio_title;   // "" = the page has no audio group
  PageKind kind = PageKind::kPlain;
  std::vector<PageItem> items;  // at most kMaxPageItems
  bool tab = false;             // shown as a tab
};

struct PageDefinitions {
  int page_slots = 16;  // size of the page-enabled table
  std::vector<PageDefinition> pages;
};

// The pages of the resource `memini` with the texts of `text`:
// - "[Setup] AccCam" slots (16 when missing), all enabled; the first "No"
//   entries of "[DisSection]" (1-based page numbers) disable their pages;
//   then page 7 is enabled again (it is never created, so this changes
//   nothing).
// - One page per line of "[APPage]" whose key is a non-zero number, in line
//   order, page number = position + 1 (at most kPageSlots pages); page 7 is
//   never created. Kind by position: 1 Station, 3 Replay, 5 Portal, 8 Control
//   Center, 9 Shroud, otherwise the last page Other, otherwise plain.
// - Each text is the language's ("APPage_<key>", "TAB<p>_<i>",
//   "TAB<p>_<i>_Tip", "TAB<p>_<i>_Tip2", "TAB<p>_GroupText",
//   "TAB<p>_GroupText_A"), else the resource's English text in the page's
//   section ("<i>", "Exp<i>", "Exp<i>_2", "GroupText", "GroupText_A"), else
//   for the caption the page's name. A page's items end at the first empty
//   text. "##" in explanations becomes "\r\n".
// - A page is a tab when its slot exists and is enabled.
// An empty or unreadable resource gives 16 slots and no pages.
PageDefinitions ReadPageDefinitions(std::string_view memini, const TextLookup& text);

// Where an item's bit lives: function word 1 bit i-1 for items 1..16, word 2
// bit i-17 for items 17..20, and on the Portal and Control Center pages word 2
// bit i-5 (bits 12..15; bits 0..11 hold the connection time there).
// REQUIRES: 1 <= item <= kMaxPageItems.
struct ItemBitPlace {
  bool second_word = false;
  int bit = 0;
};
ItemBitPlace ItemBit(PageKind kind, int item);

// Where channel (camera or audio) 1..64 is shown: group (c-1)/16, box (c-1)%16.
struct ChannelPlace {
  int group = 0;
  int box = 0;
};
ChannelPlace ChannelBox(int channel);

enum class Channels { kCamera, kAudio };

// What a check box shows. Row and column are 1-based places in the page's
// item grid (items only).
struct PageBox {
  bool visible = false;
  bool enabled = false;
  bool checked = false;
  int row = 0;
  int column = 0;
};

// One page: the account's set with the level's default and limit sets. A box
// is enabled only when the sheet is editable and the limit set has its bit.
// Page rules:
// - Station: items 12 and 15 are hidden.
// - Replay: item 4 is hidden; item 6 gates the page: while it is off every
//   other item and every camera and audio box (and their buttons) is
//   disabled.
// - Portal (item 16) and Control Center (item 11): the gating item enables the
//   connection time field; with the item on the seconds must be 10..3600
//   (stored in bits 0..11 of function word 2) or the page cannot be left;
//   switching the item off empties the field and stores 10.
// - Other: only items 4 and 5 are shown, in rows 1 and 2.
class PrivilegePageModel {
 public:
  PrivilegePageModel(PageDefinition definition, TextLookup text);

  const PageDefinition& definition() const { return definition_; }
  int item_count() const { return static_cast<int>(definition_.items.size()); }

  // False: every box, button and field is shown disabled (a read-only
  // display); the page's contents are unchanged.
  void set_editable(bool on) { editable_ = on; }
  bool editable() const { return editable_; }

  // Shows `set` (the group shown stays as it was). `level_default` is kept
  // for the owner; `limit` bounds every box.
  void Load(const PrivilegeSet& set, const PrivilegeSet& level_default, const PrivilegeSet& limit);
  // The loaded set with the page's edits.
  PrivilegeSet Read() const { return set_; }
  const PrivilegeSet& level_default() const { return default_; }
  const PrivilegeSet& limit() const { return limit_; }

  // Item 1..kMaxPageItems (not visible beyond the page's items).
  PageBox Item(int item) const;
  // A click on an enabled item box; ignored on a disabled one.
  void SetItem(int item, bool on);

  bool has_group(Channels which) const;
  const std::string& GroupTitle(Channels which) const;
  int shown_group(Channels which) const { return group_[Index(which)]; }
  // Box 0..15 of the shown group, and its label ("16g + box + 1").
  PageBox GroupBox(Channels which, int box) const;
  std::string BoxLabel(Channels which, int box) const;
  void SetBox(Channels which, int box, bool on);
  // Shows group (g + 1) mod 4; allowed whenever the group exists, also on a
  // read-only or gated page.
  void NextGroup(Channels which);
  // REQUIRES: 0 <= group < kChannelGroups.
  void ShowGroup(Channels which, int group);
  // Whether select all and unselect all may be pressed.
  bool group_buttons_enabled(Channels which) const;
  // In all four groups: sets every bit of the limit set / clears every bit
  // the limit set allows. Ignored while the buttons are disabled.
  void SelectAll(Channels which);
  void UnselectAll(Channels which);

  // The connection time field: present on the Portal and Control Center
  // pages when they have the gating item, beside it; enabled while that item
  // is on and may be changed.
  bool has_seconds() const;
  int seconds_item() const;  // 0 when the page has none
  bool seconds_enabled() const;
  const std::string& seconds_text() const { return seconds_text_; }
  // Typed text; a value of 10..3600 is stored at once.
  void SetSecondsText(std::string_view text);

  // Whether the page may be left: refused (with "IDS_X82_PW_WEB_TIME_ERR")
  // while the field is enabled and what was typed, or the field as it
  // stood when its item was switched on, is not 10..3600. A page the user has
  // not changed is never refused, so an account is always browsable.
  std::optional<DialogMessage> Leave() const;

 private:
  static int Index(Channels which) { return which == Channels::kCamera ? 0 : 1; }
  bool ItemVisible(int item) const;
  bool ItemChecked(int item) const;
  bool LimitAllows(int item) const;
  bool Gated() const;  // the Replay page with "Execute EventLog" off

  PageDefinition definition_;
  TextLookup text_;
  bool editable_ = true;
  PrivilegeSet set_{};
  PrivilegeSet default_{};
  PrivilegeSet limit_{};
  int group_[2] = {0, 0};
  std::string seconds_text_;
  bool seconds_changed_ = false;  // typed into, or its item switched on, since the load
};

// The sheet: every created page, the tabs shown (the pages marked as tabs, in
// order) and the current tab.
class PrivilegeSheetModel {
 public:
  struct Texts {
    std::string select_all;    // "PW_SELECT_ALL_"
    std::string unselect_all;  // "PW_UNSELECT_ALL_"
    std::string next;          // "PW_CAM_NEXT_"
    std::string seconds;       // the connection time's unit
  };

  PrivilegeSheetModel(const PageDefinitions& definitions, TextLookup text);

  const Texts& texts() const { return texts_; }
  int page_slots() const { return page_slots_; }
  // Every created page, in the resource's order. The vector never changes
  // size, so references to its pages stay valid.
  std::vector<PrivilegePageModel>& pages() { return pages_; }
  const std::vector<PrivilegePageModel>& pages() const { return pages_; }
  // Tabs in order, as indices into pages().
  const std::vector<int>& tabs() const { return tabs_; }
  PrivilegePageModel& TabPage(int tab) { return pages_[static_cast<std::size_t>(tabs_[static_cast<std::size_t>(tab)])]; }
  const PrivilegePageModel& TabPage(int tab) const {
    return pages_[static_cast<std::size_t>(tabs_[static_cast<std::size_t>(tab)])];
  }
  int current_tab() const { return current_; }  // -1 without tabs

  // Makes `tab` current unless the current page refuses to be left (its
  // message is returned and the current tab stays). Out of range: nothing.
  std::optional<DialogMessage> SelectTab(int tab);
  // The current page's refusal; the owner asks before it reads back (before
  // another account is shown, and on OK).
  std::optional<DialogMessage> Leave() const;

  // False: every page shown disabled (read-only display).
  void set_editable(bool on);
  bool editable() const { return editable_; }

  // Page p shows sets[p-1] with the level's page p-1 defaults and limits.
  void Load(std::span<const PrivilegeSet, kPageSlots> sets, const LevelTemplate& level);
  // Writes back the set of every page the sheet has; other sets are left.
  void ReadInto(std::span<PrivilegeSet, kPageSlots> sets) const;

 private:
  Texts texts_;
  int page_slots_ = 16;
  std::vector<PrivilegePageModel> pages_;
  std::vector<int> tabs_;
  int current_ = -1;
  bool editable_ = true;
};

}  // namespace kex::keyledger::dialogs
