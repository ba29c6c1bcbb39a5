/* dialog_caller: a program without Qt that loads libkeyledger.so like a
 * surveillance application and asks for a login through the library's
 * dialog. Prints the result code and, on success, the ID.
 *
 *   dialog_caller [COUNTDOWN IDLE]
 */
#include <keyledger/keyledger.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  KL_PRIVILEGE_RECORD_64 r = {0};
  int countdown = argc > 2 ? atoi(argv[1]) : 0;
  int idle = argc > 2 ? atoi(argv[2]) : 0;
  if (InitialPassword() != 1) {
    printf("init-failed\n");
    return 3;
  }
  KL_RESULT code = LoginDialog_64(1, 0, 1, &r, 0, 0, 0, countdown, idle);
  printf("%u %s\n", (unsigned)(code & 0xFFFF), (code & 0xFFFF) == 0 ? r.id : "-");
  fflush(stdout);
  PassFreeLibrary();
  return 0;
}
