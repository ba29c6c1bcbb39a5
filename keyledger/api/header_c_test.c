/* The public header compiles as C11 and its records have the sizes the
 * interface promises. */
#include <keyledger/keyledger.h>

#include <stdio.h>

int main(void) {
  KL_PRIVILEGE_RECORD_64 r64 = {0};
  KL_GUEST_RECORD_16 g16 = {0};
  if (sizeof r64 != 236 || sizeof g16 != 172 || sizeof(KL_EMAIL_RECORD) != 2572) {
    fprintf(stderr, "record sizes differ\n");
    return 1;
  }
  return 0;
}
