/*
 * Holds the editing state behind the privilege sheet. Each page model keeps a copy of one
 * privilege set and the level's default and limit sets. From these it answers what each item box,
 * channel box and the connection time field shows, and it applies clicks to the copy's bits. The
 * sheet model builds one page per definition, maps tab positions to page indices, and sends tab
 * changes through the current page's Leave check. Load comes before edits and before the read
 * back, and a page finds its set at definition number - 1.
 */
#include "keyledger/dialogs/privilege_pages.h"

#include <charconv>
#include <utility>

namespace kex::keyledger::dialogs {
namespace {

constexpr int kReplayGateItem = 6;
constexpr int kReplayHiddenItem = 4;
constexpr int kPortalSecondsItem = 16;
constexpr int kControlCenterSecondsItem = 11;
// Bits 0..11 of function word 2 hold the seconds on Portal and Control Center; 4095 covers 3600.
constexpr uint16_t kSecondsMask = 0x0FFF;
// Four characters are enough for the largest value, 3600.
constexpr std::size_t kSecondsDigits = 4;

uint16_t Word(const PrivilegeSet& set, bool second) { return second ? set.fn2 : set.fn; }

bool Bit(const PrivilegeSet& set, ItemBitPlace at) { return (Word(set, at.second_word) >> at.bit & 1u) != 0; }

uint64_t Mask(const PrivilegeSet& set, Channels which) {
  return which == Channels::kCamera ? set.camera_mask : set.audio_mask;
}

void SetMask(PrivilegeSet& set, Channels which, uint64_t mask) {
  if (which == Channels::kCamera) {
    set.camera_mask = mask;
  } else {
    set.audio_mask = mask;
  }
}

// The whole text must be a decimal int within 10..3600, so "", "5", "abc" and "9999" give nullopt.
std::optional<int> Seconds(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kMinSeconds || value > kMaxSeconds) return std::nullopt;
  return value;
}

}  // namespace

PrivilegePageModel::PrivilegePageModel(PageDefinition definition, TextLookup text)
    : definition_(std::move(definition)), text_(std::move(text)) {}

// Clears the field state, so a freshly loaded set is not refused on leave; the shown groups are
// kept.
void PrivilegePageModel::Load(const PrivilegeSet& set, const PrivilegeSet& level_default, const PrivilegeSet& limit) {
  set_ = set;
  default_ = level_default;
  limit_ = limit;
  seconds_changed_ = false;
  seconds_text_.clear();
  // The field shows the stored seconds only while its gating item is on, and stays empty
  // otherwise.
  if (has_seconds() && ItemChecked(seconds_item())) seconds_text_ = std::to_string(set_.fn2 & kSecondsMask);
}

bool PrivilegePageModel::ItemVisible(int item) const {
  if (item < 1 || item > item_count()) return false;
  switch (definition_.kind) {
    case PageKind::kStation: return item != 12 && item != 15;
    case PageKind::kReplay: return item != kReplayHiddenItem;
    case PageKind::kOther: return item == 4 || item == 5;
    default: return true;
  }
}

bool PrivilegePageModel::ItemChecked(int item) const { return Bit(set_, ItemBit(definition_.kind, item)); }

bool PrivilegePageModel::LimitAllows(int item) const { return Bit(limit_, ItemBit(definition_.kind, item)); }

bool PrivilegePageModel::Gated() const {
  return definition_.kind == PageKind::kReplay && item_count() >= kReplayGateItem && !ItemChecked(kReplayGateItem);
}

PageBox PrivilegePageModel::Item(int item) const {
  PageBox box;
  if (item < 1 || item > kMaxPageItems) return box;
  box.visible = ItemVisible(item);
  box.checked = ItemChecked(item);
  const bool gate = definition_.kind == PageKind::kReplay && item == kReplayGateItem;
  // The Replay gate item itself ignores Gated(), so it can be switched back on; every other item
  // needs the gate on.
  box.enabled = box.visible && editable_ && LimitAllows(item) && (gate || !Gated());
  if (definition_.kind == PageKind::kOther && item <= 5) {
    // Item 4 goes to row 1 and item 5 to row 2; items 1..3 go to rows 3..5.
    box.row = item >= 4 ? item - 3 : item + 2;  // items 4 and 5 move to the top, the hidden ones below
    box.column = 1;
  } else {
    // Item 17 goes to row 1, column 2.
    box.row = item <= kColumnItems ? item : item - kColumnItems;
    box.column = item <= kColumnItems ? 1 : 2;
  }
  return box;
}

void PrivilegePageModel::SetItem(int item, bool on) {
  // Item() checks range, visibility, editability, limit and gate, so an out-of-range item never
  // reaches ItemBit.
  if (!Item(item).enabled) return;
  const ItemBitPlace at = ItemBit(definition_.kind, item);
  const auto bit = static_cast<uint16_t>(1u << at.bit);
  uint16_t word = Word(set_, at.second_word);
  word = on ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit);
  if (at.second_word) {
    set_.fn2 = word;
  } else {
    set_.fn = word;
  }
  // Switching the item on marks the field as changed, so Leave validates whatever value the bits
  // held. Switching it off stores 10 in bits 0..11 and keeps bits 12..15.
  if (item == seconds_item() && has_seconds()) {
    if (on) {
      seconds_text_ = std::to_string(set_.fn2 & kSecondsMask);
      seconds_changed_ = true;
    } else {
      seconds_text_.clear();
      seconds_changed_ = false;
      set_.fn2 = static_cast<uint16_t>((set_.fn2 & ~kSecondsMask) | kMinSeconds);
    }
  }
}

bool PrivilegePageModel::has_group(Channels which) const { return !GroupTitle(which).empty(); }

const std::string& PrivilegePageModel::GroupTitle(Channels which) const {
  return which == Channels::kCamera ? definition_.camera_title : definition_.audio_title;
}

PageBox PrivilegePageModel::GroupBox(Channels which, int box) const {
  PageBox result;
  if (box < 0 || box >= kGroupBoxes) return result;
  // The 16 boxes form four rows of four: box 5 is at row 2, column 2.
  result.row = box / 4 + 1;
  result.column = box % 4 + 1;
  if (!has_group(which)) return result;
  // group × 16 + box; group 3, box 15 is bit 63 of the 64-bit mask.
  const int bit = shown_group(which) * kGroupBoxes + box;
  result.visible = true;
  result.checked = (Mask(set_, which) >> bit & 1u) != 0;
  result.enabled = group_buttons_enabled(which) && (Mask(limit_, which) >> bit & 1u) != 0;
  return result;
}

std::string PrivilegePageModel::BoxLabel(Channels which, int box) const {
  return std::to_string(shown_group(which) * kGroupBoxes + box + 1);
}

void PrivilegePageModel::SetBox(Channels which, int box, bool on) {
  if (!GroupBox(which, box).enabled) return;
  const uint64_t bit = uint64_t{1} << (shown_group(which) * kGroupBoxes + box);
  const uint64_t mask = Mask(set_, which);
  SetMask(set_, which, on ? mask | bit : mask & ~bit);
}

// Wraps from 3 back to 0, and is not blocked by a read-only or gated page.
void PrivilegePageModel::NextGroup(Channels which) { ShowGroup(which, (shown_group(which) + 1) % kChannelGroups); }

void PrivilegePageModel::ShowGroup(Channels which, int group) { group_[Index(which)] = group; }

bool PrivilegePageModel::group_buttons_enabled(Channels which) const {
  return has_group(which) && editable_ && !Gated();
}

void PrivilegePageModel::SelectAll(Channels which) {
  // Adds only the channels the limit allows, in all four groups at once.
  if (group_buttons_enabled(which)) SetMask(set_, which, Mask(set_, which) | Mask(limit_, which));
}

void PrivilegePageModel::UnselectAll(Channels which) {
  // Clears only the allowed bits; channels outside the limit keep their loaded state.
  if (group_buttons_enabled(which)) SetMask(set_, which, Mask(set_, which) & ~Mask(limit_, which));
}

int PrivilegePageModel::seconds_item() const {
  switch (definition_.kind) {
    case PageKind::kPortal: return kPortalSecondsItem;
    case PageKind::kControlCenter: return kControlCenterSecondsItem;
    default: return 0;
  }
}

bool PrivilegePageModel::has_seconds() const { return seconds_item() != 0 && item_count() >= seconds_item(); }

bool PrivilegePageModel::seconds_enabled() const {
  if (!has_seconds()) return false;
  const PageBox gate = Item(seconds_item());
  return gate.enabled && gate.checked;
}

void PrivilegePageModel::SetSecondsText(std::string_view text) {
  if (!seconds_enabled()) return;
  // Text longer than four characters is cut. Invalid text is kept for display but not stored, so
  // function word 2 keeps its last valid value.
  seconds_text_ = std::string(text.substr(0, kSecondsDigits));
  seconds_changed_ = true;
  if (const std::optional<int> value = Seconds(seconds_text_)) {
    set_.fn2 = static_cast<uint16_t>((set_.fn2 & ~kSecondsMask) | *value);
  }
}

std::optional<DialogMessage> PrivilegePageModel::Leave() const {
  // No message while the field is disabled, untouched since the load, or valid.
  if (!seconds_enabled() || !seconds_changed_ || Seconds(seconds_text_)) return std::nullopt;
  DialogMessage m;
  m.text = TextOr(text_, "IDS_X82_PW_WEB_TIME_ERR", "The connection time must be 10 to 3600 seconds.");
  m.title = TextOr(text_, "IDS_PW_ERROR_TITLE", "Outpost Surveillance System");
  m.kind = MessageKind::kWarning;
  return m;
}

PrivilegeSheetModel::PrivilegeSheetModel(const PageDefinitions& definitions, TextLookup text)
    : page_slots_(definitions.page_slots) {
  texts_.select_all = TextOr(text, "PW_SELECT_ALL_", "Select All");
  texts_.unselect_all = TextOr(text, "PW_UNSELECT_ALL_", "Unselect All");
  texts_.next = TextOr(text, "PW_CAM_NEXT_", "Next");
  texts_.seconds = "sec.";
  pages_.reserve(definitions.pages.size());
  for (const PageDefinition& page : definitions.pages) {
    // pages_.size() taken before the push is the index the new page receives.
    if (page.tab) tabs_.push_back(static_cast<int>(pages_.size()));
    pages_.emplace_back(page, text);
  }
  // The first tab becomes current whenever at least one tab exists.
  if (!tabs_.empty()) current_ = 0;
}

std::optional<DialogMessage> PrivilegeSheetModel::SelectTab(int tab) {
  // Reselecting the current tab or an out-of-range one returns nothing without asking Leave.
  if (tab < 0 || tab >= static_cast<int>(tabs_.size()) || tab == current_) return std::nullopt;
  if (std::optional<DialogMessage> refusal = Leave()) return refusal;
  current_ = tab;
  return std::nullopt;
}

std::optional<DialogMessage> PrivilegeSheetModel::Leave() const {
  if (current_ < 0) return std::nullopt;
  return TabPage(current_).Leave();
}

void PrivilegeSheetModel::set_editable(bool on) {
  editable_ = on;
  for (PrivilegePageModel& page : pages_) page.set_editable(on);
}

void PrivilegeSheetModel::Load(std::span<const PrivilegeSet, kPageSlots> sets, const LevelTemplate& level) {
  for (PrivilegePageModel& page : pages_) {
    const auto at = static_cast<std::size_t>(page.definition().number - 1);
    // The level's editable set is what each page uses as its limit.
    page.Load(sets[at], level.pages[at].defaults, level.pages[at].editable);
  }
}

void PrivilegeSheetModel::ReadInto(std::span<PrivilegeSet, kPageSlots> sets) const {
  // Sets that no page edits, such as set 6 for the never-created page 7, are left as they were.
  for (const PrivilegePageModel& page : pages_) sets[static_cast<std::size_t>(page.definition().number - 1)] = page.Read();
}

}  // namespace kex::keyledger::dialogs
