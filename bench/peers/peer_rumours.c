/* The rumours file converted in C with stdio buffering: each record's text,
   its colour codes stripped, trimmed and padded to a 65-byte record. */
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  FILE *in = fopen(argv[1], "rb");
  FILE *tags = fopen("VARO.TAG", "wb");
  if (!in || !tags) return 1;
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  unsigned char record[256];
  for (;;) {
    memset(record, 0, sizeof record);
    size_t got = fread(record, 1, sizeof record, in);
    size_t length = record[0] < 70 ? record[0] : 70;
    char text[70];
    size_t n = 0;
    for (size_t i = 1; i <= length;) {
      if (record[i] != '|') { text[n++] = (char)record[i++]; continue; }
      i += (i + 1 <= length && record[i + 1] > 64) ? 2 : 3;
    }
    size_t start = 0, end = n;
    while (end > 0 && text[end - 1] == ' ') --end;
    while (start < end && text[start] == ' ') ++start;
    if (end - start <= 65) {
      char out[65];
      memset(out, ' ', 65);
      memcpy(out, text + start, end - start);
      for (size_t i = start; i < end; ++i) if (text[i]) putchar(text[i]);
      fputs("\r\n", stdout);
      fwrite(out, 1, 65, tags);
    }
    if (got < sizeof record) break;
  }
  return 0;
}
