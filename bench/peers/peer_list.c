/* The tagline list converted in C: lines to trimmed, padded 65-byte
   records, each echoed. Built twice: with one pwrite(2) per record (the
   floor of a design that goes to the host once a record), and with every
   record and echo buffered by stdio. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char line[65536];

int main(int argc, char **argv) {
  FILE *in = fopen(argv[1], "rb");
  if (!in) return 1;
#ifdef ONE_WRITE_A_RECORD
  int tags = open("VARO.TAG", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  off_t offset = 0;
#else
  FILE *tags = fopen("VARO.TAG", "wb");
#endif
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  size_t n = 0;
  int c;
  for (;;) {
    c = getc(in);
    if (c == EOF || c == 26 || c == '\r') {
      size_t start = 0, end = n;
      while (end > 0 && line[end - 1] == ' ') --end;
      while (start < end && line[start] == ' ') ++start;
      if (c != EOF && c != 26 || n > 0) {
        if (end - start <= 65) {
          char record[65];
          memset(record, ' ', 65);
          memcpy(record, line + start, end - start);
          fwrite(line + start, 1, end - start, stdout);
          fputs("\r\n", stdout);
#ifdef ONE_WRITE_A_RECORD
          pwrite(tags, record, 65, offset);
          offset += 65;
#else
          fwrite(record, 1, 65, tags);
#endif
        }
      }
      n = 0;
      if (c == EOF || c == 26) break;
      c = getc(in);
      if (c != '\n' && c != EOF) ungetc(c, in);
      continue;
    }
    if (c != 0 && n < sizeof line) line[n++] = (char)c;
  }
  return 0;
}
