/* The rumours file converted in C: each record's text, its colour codes
   stripped, trimmed and padded to a 65-byte record, and echoed (byte 0 left
   out, a CR or an LF as CR LF). The input is read, and the records and
   echoes written, in blocks of 1 MiB. A file of N whole records gives N + 1
   taglines, the last one empty. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#define BLOCK (1 << 20)
#define RECORD 256

static unsigned char out[BLOCK];
static size_t out_length;
static unsigned char records[BLOCK];
static size_t records_length;
static unsigned char data[BLOCK];

static void put(unsigned char *buffer, size_t *used, int fd, const void *bytes, size_t n) {
  if (*used + n > BLOCK) {
    write(fd, buffer, *used);
    *used = 0;
  }
  memcpy(buffer + *used, bytes, n);
  *used += n;
}

static void tagline(int tags, const unsigned char *record) {
  size_t length = record[0] < 70 ? record[0] : 70;
  unsigned char text[70];
  size_t n = 0;
  for (size_t i = 1; i <= length;) {
    if (record[i] != '|') {
      text[n++] = record[i++];
      continue;
    }
    i += (i + 1 <= length && record[i + 1] > 64) ? 2 : 3;
  }
  size_t start = 0, end = n;
  while (end > 0 && text[end - 1] == ' ') --end;
  while (start < end && text[start] == ' ') ++start;
  if (end - start > 65) return;
  unsigned char echo[2 * 65 + 2];
  size_t shown = 0;
  for (size_t i = start; i < end; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      echo[shown++] = '\r';
      echo[shown++] = '\n';
    } else if (text[i] != 0) {
      echo[shown++] = text[i];
    }
  }
  echo[shown++] = '\r';
  echo[shown++] = '\n';
  put(out, &out_length, 1, echo, shown);
  unsigned char image[65];
  memset(image, ' ', 65);
  memcpy(image, text + start, end - start);
  put(records, &records_length, tags, image, 65);
}

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  int tags = open("VARO.TAG", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  size_t held = 0;
  for (;;) {
    ssize_t n = read(fd, data + held, BLOCK - held);
    if (n <= 0) break;
    held += (size_t)n;
    size_t at = 0;
    for (; held - at >= RECORD; at += RECORD) tagline(tags, data + at);
    held -= at;
    memmove(data, data + at, held);
  }
  /* The last read, short: the rest of the record is byte 0. */
  memset(data + held, 0, RECORD - held);
  tagline(tags, data);
  write(1, out, out_length);
  write(tags, records, records_length);
  return 0;
}
