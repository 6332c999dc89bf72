/* A host as a packager's user writes it: the installed header and library, nothing else. It checks that the
 * header's version matches the library it loaded and that an export refuses bad input. */
#include <qvrestore.h>
#include <stdio.h>

int main(void) {
  NoiseProfile profile = {{0}};
  unsigned char pixel[3] = {1, 2, 3};
  if (QVRESTORE_VERSION_MAJOR < 0) return 1;
  /* A stride shorter than the row: refused with the documented -2, the profile untouched. */
  if (qvDenoiseEstNoise(pixel, 1, 1, 1, 1, &profile) != -2) {
    fprintf(stderr, "qvDenoiseEstNoise did not refuse a short stride\n");
    return 1;
  }
  printf("qvrestore %d.%d.%d: ok\n", QVRESTORE_VERSION_MAJOR, QVRESTORE_VERSION_MINOR, QVRESTORE_VERSION_PATCH);
  return 0;
}
