/* Turns the library's trace on in a folder given on the command line and prints what it wrote. */
#include <stdio.h>

#include "qvrestore.h"

int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : "/tmp";
  if (setDebugTrace(1, folder) != 1) {
    fprintf(stderr, "could not write the trace in %s\n", folder);
    return 1;
  }
  char path[1024];
  snprintf(path, sizeof path, "%s/qvtrace_log.txt", folder);
  FILE* f = fopen(path, "r");
  if (f == NULL) return 1;
  int c;
  while ((c = fgetc(f)) != EOF) putchar(c);
  fclose(f);
  setDebugTrace(0, NULL);
  return 0;
}
