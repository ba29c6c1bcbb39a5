/* The public header compiles as plain C11 and declares the three exports. */
#include <scrubber/scrubber.h>

int main(void) {
  int (*check)(void) = CheckEntry;
  int (*enable)(int) = EnableUnInstall;
  int (*uninstall)(void) = UnInstall;
  return (check != 0 && enable != 0 && uninstall != 0 && SCRUBBER_NO_MARKER == 3) ? 0 : 1;
}
