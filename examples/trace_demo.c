/* Turns the library's trace on in a folder given on the command line (/tmp without one) and prints what it wrote.
 *
 *   qvtrace_demo [folder]
 */
#include <errno.h>
#include <fcntl.h>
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

/* Descriptors 0, 1 and 2 are made open before the trace file is, so that it never takes the number of a closed one:
 * a closed descriptor is opened on /dev/null in the access mode opposite to its use, so that any use still fails. */
static int openStandardStreams(void) {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) != fd) return 0;
  return 1;
}

/* The records printed are the result: a failed write of them fails the program. */
static int closeStandardOutput(int status) {
  const int failed = fflush(stdout) != 0 || ferror(stdout);
  if (fclose(stdout) == 0 && !failed) return status;
  fprintf(stderr, "cannot write the standard output\n");
  return status == 0 ? 1 : status;
}

static int run(int argc, char** argv) {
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

int main(int argc, char** argv) {
  if (!openStandardStreams()) return 1;
  return closeStandardOutput(run(argc, argv));
}
