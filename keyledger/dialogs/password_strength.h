// The password strength rule and what the strength meter paints for it.
//
// Grade of a password against its account's ID: 0 empty; 1 weak (at most 7
// characters, or at most two of the classes upper case, lower case, digit,
// special); 3 strong (more than 11 characters with a special character,
// unless it shares a run of three characters with the ID); 2 otherwise. The
// dialogs accept grade 2 and 3 only.
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <string_view>

namespace kex::keyledger::dialogs {

int PasswordStrength(std::string_view id, std::string_view password);

// A grade accepted for a new password.
inline bool StrongEnough(int grade) { return grade >= 2; }

// The meter's fill for a grade: 0, 33, 66 or 100 (percent).
int MeterFill(int grade);

// One paint of the meter on a client area `width` pixels wide. Colours are
// ARGB. When `bar_width` is 0 only the background shows.
struct MeterPaint {
  uint32_t background = 0;  // fills the whole area
  int bar_width = 0;        // from x = 0, full height
  uint32_t gradient_from = 0;
  uint32_t gradient_to = 0;
  int gradient_end = 0;  // x where the gradient reaches `gradient_to`; it repeats beyond
};
MeterPaint PaintMeter(int fill, bool enabled, int width);

}  // namespace kex::keyledger::dialogs
