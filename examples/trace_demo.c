/* Turns the library's trace on in a folder given on the command line (/tmp without one) and prints what it wrote.
 *
 *   qvtrace_demo [folder]
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "qvrestore.h"

static int usage(FILE* out, int status) {
  fprintf(out,
          "usage: qvtrace_demo [folder]\n"
          "  turns the library's trace on in the folder (default /tmp), which must exist, and prints the\n"
          "  records written to <folder>/qvtrace_log.txt\n");
  return status;
}

int main(int argc, char** argv) {
  if (argc > 2) return usage(stderr, 2);
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) return usage(stdout, 0);
  /* Any other word that starts like an option is refused rather than taken for a folder. */
  if (argc == 2 && argv[1][0] == '-') return usage(stderr, 2);
  const char* folder = argc > 1 ? argv[1] : "/tmp";
  if (setDebugTrace(1, folder) != 1) {
    fprintf(stderr, "could not write the trace in %s\n", folder);
    return 1;
  }
  char path[1024];
  snprintf(path, sizeof path, "%s/qvtrace_log.txt", folder);
  FILE* f = fopen(path, "r");
  if (f == NULL) {
    fprintf(stderr, "cannot open %s: %s\n", path, strerror(errno));
    setDebugTrace(0, NULL);
    return 1;
  }
  int c;
  while ((c = fgetc(f)) != EOF) putchar(c);
  fclose(f);
  setDebugTrace(0, NULL);
  return 0;
}
