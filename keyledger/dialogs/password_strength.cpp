/*
 * Grades a password from 0 to 3 by its length, by which character classes it uses and by whether
 * it repeats part of its account ID. It then turns a grade into a meter fill percentage and turns
 * that fill into the colours and widths the meter paints. Data flows from PasswordStrength to
 * MeterFill to PaintMeter, and none of them keeps state.
 */
#include "keyledger/dialogs/password_strength.h"

namespace kex::keyledger::dialogs {
namespace {

// Packs four 0..255 channels into one word with alpha in the top byte; Argb(255, 0xC3, 0xC3, 0xC3)
// is 0xFFC3C3C3.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

}  // namespace

int PasswordStrength(std::string_view id, std::string_view password) {
  if (password.empty()) return 0;
  if (password.size() <= 7) return 1;
  bool upper = false, lower = false, digit = false, special = false;
  for (const char c : password) {
    if (c >= 'A' && c <= 'Z') {
      upper = true;
    } else if (c >= 'a' && c <= 'z') {
      lower = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      special = true;  // punctuation, space, every byte of a non-ASCII character
    }
  }
  // Each bool adds 0 or 1, so "Abcdefgh1234" counts three classes and goes on, while
  // "abcdefgh1234" counts two and stays weak.
  if (int{upper} + int{lower} + int{digit} + int{special} <= 2) return 1;
  if (password.size() > 11 && special) {
    // A password that repeats three consecutive characters of its ID is
    // only acceptable.
    for (std::size_t i = 0; i + 3 <= password.size(); ++i) {
      // Every three-character window is searched anywhere in the ID, with letter case kept; a
      // 12-character password has 10 windows, and an ID shorter than three characters never
      // matches.
      if (id.find(password.substr(i, 3)) != std::string_view::npos) return 2;
    }
    return 3;
  }
  return 2;
}

int MeterFill(int grade) {
  switch (grade) {
    case 1: return 33;
    case 2: return 66;
    case 3: return 100;
    default: return 0;
  }
}

MeterPaint PaintMeter(int fill, bool enabled, int width) {
  MeterPaint p;
  if (!enabled) {
    p.background = Argb(255, 0xD7, 0xD7, 0xD7);
    return p;
  }
  p.background = Argb(255, 0xC3, 0xC3, 0xC3);
  if (fill <= 34) {
    p.gradient_from = Argb(255, 220, 0, 0);
    p.gradient_to = Argb(255, 220, 153, 0);
    // For a width of 200 and a fill of 33, the gradient ends at x = 70 and the bar is 66 wide.
    p.gradient_end = width * 35 / 100;
  } else if (fill <= 74) {
    p.gradient_from = Argb(255, 255, 153, 0);
    p.gradient_to = Argb(255, 220, 220, 0);
    p.gradient_end = width * 75 / 100;
  } else {
    p.gradient_from = Argb(255, 220, 220, 0);
    p.gradient_to = Argb(255, 0, 220, 0);
    p.gradient_end = width;
  }
  // Integer division truncates: a width of 200 and a fill of 66 give 132.
  p.bar_width = width * fill / 100;
  return p;
}

}  // namespace kex::keyledger::dialogs
