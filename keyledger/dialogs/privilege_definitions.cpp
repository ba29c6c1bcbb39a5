// Reading the privilege pages' definitions: the resource's INI text and the
// language keys.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keyledger/dialogs/privilege_pages.h"

namespace kex::keyledger::dialogs {
namespace {

constexpr int kDefaultSlots = 16;
constexpr int kMaxSlots = 256;  // a larger "AccCam" is taken as this many
// The 0-based position of page 7, which is skipped when pages are built and is forced on in the
// enabled table.
constexpr int kNeverCreatedIndex = 6;

// Folds ASCII letters only; the four-iterator std::equal also requires equal lengths.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Strips only spaces, tabs and CR; newlines are already gone once the text is split into lines.
std::string_view Trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be a decimal int, so "12x", "" and values out of int range give
// nullopt, and from_chars rejects a leading '+'.
std::optional<int> Number(std::string_view s) {
  s = Trim(s);
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// INI text as sections of key=value lines, in line order. Section and key
// names are compared without regard to case; values are kept as written (up
// to the line end).
class Ini {
 public:
  using Lines = std::vector<std::pair<std::string, std::string>>;

  // Lines before the first section header are dropped because current is still null. A "[" line
  // with no "]" is skipped and leaves the previous section current.
  explicit Ini(std::string_view text) {
    Lines* current = nullptr;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      // Needed even though Trim also strips CR: values are cut from the untrimmed line, and
      // without this they would keep the CR.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const std::string_view trimmed = Trim(line);
      if (trimmed.starts_with('[')) {
        const std::size_t close = trimmed.find(']');
        if (close == std::string_view::npos) continue;
        // Takes the text between the brackets, so "[ Setup ]" is named "Setup".
        sections_.emplace_back(std::string(Trim(trimmed.substr(1, close - 1))), Lines());
        // Reset after every new section, so a reallocation of sections_ by the next header never
        // leaves it pointing at a moved element.
        current = &sections_.back().second;
        continue;
      }
      // Only the key is trimmed; the value keeps everything after the first '=', including leading
      // spaces.
      const std::size_t equals = line.find('=');
      if (current == nullptr || equals == std::string_view::npos || trimmed.starts_with(';')) continue;
      current->emplace_back(std::string(Trim(line.substr(0, equals))), std::string(line.substr(equals + 1)));
    }
  }

  // The first section with a matching name wins, so any later duplicate cannot be reached.
  const Lines* Section(std::string_view name) const {
    for (const auto& [section, lines] : sections_) {
      if (SameName(section, name)) return &lines;
    }
    return nullptr;
  }

  // Gives an empty string both when the section or key is missing and when the value is written
  // empty.
  std::string Value(std::string_view section, std::string_view key) const {
    if (const Lines* lines = Section(section)) {
      for (const auto& [k, v] : *lines) {
        if (SameName(k, key)) return v;
      }
    }
    return {};
  }

 private:
  std::vector<std::pair<std::string, Lines>> sections_;
};

std::string LineBreaks(std::string text) {
  // The search resumes past the inserted "\r\n", so "####" gives two breaks and "###" gives one
  // break followed by "#".
  for (std::size_t at = text.find("##"); at != std::string::npos; at = text.find("##", at + 2)) {
    text.replace(at, 2, "\r\n");
  }
  return text;
}

// The formats take the page first; a format with a single %d simply ignores the item argument.
std::string Key(const char* format, int page, int item = 0) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, page, item);
  return buffer;
}

// index is the 0-based position in [APPage]. The fixed positions take priority over "last": with
// three pages, index 2 is Replay, not Other.
PageKind KindAt(int index, int count) {
  switch (index) {
    case 0: return PageKind::kStation;
    case 2: return PageKind::kReplay;
    case 4: return PageKind::kPortal;
    case 7: return PageKind::kControlCenter;
    case 8: return PageKind::kShroud;
    default: return index == count - 1 ? PageKind::kOther : PageKind::kPlain;
  }
}

}  // namespace

PageDefinitions ReadPageDefinitions(std::string_view memini, const TextLookup& text) {
  const Ini ini(memini);
  PageDefinitions result;
  const std::optional<int> slots = Number(ini.Value("Setup", "AccCam"));
  // A missing or non-numeric AccCam gives 16, a negative one 0, and one over 256 gives 256.
  result.page_slots = std::clamp(slots.value_or(kDefaultSlots), 0, kMaxSlots);
  std::vector<bool> enabled(static_cast<std::size_t>(result.page_slots), true);

  // Only the entries 1..No count; their values are 1-based page numbers.
  const int disabled_count = Number(ini.Value("DisSection", "No")).value_or(0);
  if (const Ini::Lines* lines = ini.Section("DisSection")) {
    for (const auto& [key, value] : *lines) {
      const std::optional<int> entry = Number(key);
      const std::optional<int> page = Number(value);
      if (!entry || *entry < 1 || *entry > disabled_count || !page) continue;
      if (*page >= 1 && *page <= result.page_slots) enabled[static_cast<std::size_t>(*page - 1)] = false;
    }
  }
  // Runs after the disable pass, so page 7 ends up enabled even when listed.
  if (kNeverCreatedIndex < result.page_slots) enabled[kNeverCreatedIndex] = true;

  std::vector<std::pair<std::string, std::string>> list;  // key, name
  if (const Ini::Lines* lines = ini.Section("APPage")) {
    for (const auto& [key, value] : *lines) {
      const std::optional<int> n = Number(key);
      // Keys of 0 or non-numeric keys are skipped; the stored key is trimmed, but the name is kept
      // as written.
      if (n && *n != 0 && list.size() < static_cast<std::size_t>(kPageSlots)) list.emplace_back(key, value);
    }
  }

  const int count = static_cast<int>(list.size());
  for (int index = 0; index < count; ++index) {
    // Position 6 still counts toward count and numbering, so the pages after it keep number =
    // position + 1.
    if (index == kNeverCreatedIndex) continue;
    const auto& [key, name] = list[static_cast<std::size_t>(index)];
    const int p = index + 1;
    PageDefinition page;
    page.number = p;
    page.key = key;
    page.name = name;
    page.caption = TextOr(text, "APPage_" + key, name);
    page.kind = KindAt(index, count);
    // Items are read until the first empty text, or until 20 have been read.
    for (int i = 1; i <= kMaxPageItems; ++i) {
      const std::string n = std::to_string(i);
      PageItem item;
      item.text = TextOr(text, Key("TAB%d_%d", p, i), ini.Value(name, n));
      if (item.text.empty()) break;
      item.tip = LineBreaks(TextOr(text, Key("TAB%d_%d_Tip", p, i), ini.Value(name, "Exp" + n)));
      item.tip2 = LineBreaks(TextOr(text, Key("TAB%d_%d_Tip2", p, i), ini.Value(name, "Exp" + n + "_2")));
      page.items.push_back(std::move(item));
    }
    page.camera_title = TextOr(text, Key("TAB%d_GroupText", p), ini.Value(name, "GroupText"));
    page.audio_title = TextOr(text, Key("TAB%d_GroupText_A", p), ini.Value(name, "GroupText_A"));
    // With AccCam 4, the pages at positions 4 and beyond are never tabs, whatever [DisSection]
    // says.
    page.tab = index < result.page_slots && enabled[static_cast<std::size_t>(index)];
    result.pages.push_back(std::move(page));
  }
  return result;
}

// On a plain page item 18 maps to word 2 bit 1, and on Portal to word 2 bit 13. Item 16 maps to
// word 1 bit 15 on every kind.
ItemBitPlace ItemBit(PageKind kind, int item) {
  if (item <= kColumnItems) return {false, item - 1};
  const bool timed = kind == PageKind::kPortal || kind == PageKind::kControlCenter;
  return {true, timed ? item - 5 : item - 17};
}

// Channel 17 gives group 1, box 0; channel 64 gives group 3, box 15.
ChannelPlace ChannelBox(int channel) { return {(channel - 1) / kGroupBoxes, (channel - 1) % kGroupBoxes}; }

}  // namespace kex::keyledger::dialogs
