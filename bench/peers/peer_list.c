/* The tagline list converted in C: lines to trimmed, padded 65-byte
   records, each echoed. Built twice: with one pwrite(2) per record (the
   floor of a design that goes to the host once a record), and with the
   input read, and the records and echoes written, in large blocks. Lines
   end at a CR or a CR LF, byte 0 is dropped and a Ctrl-Z ends the data. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define BLOCK (1 << 20)

static int tags;
#ifdef ONE_WRITE_A_RECORD
static off_t offset;
#endif
static unsigned char out[BLOCK];
static size_t out_length;
static unsigned char records[BLOCK];
static size_t records_length;

static void put(unsigned char *buffer, size_t *used, int fd, const void *bytes, size_t n) {
  if (*used + n > BLOCK) {
    write(fd, buffer, *used);
    *used = 0;
  }
  memcpy(buffer + *used, bytes, n);
  *used += n;
}

static void tagline(unsigned char *line, size_t length) {
  if (memchr(line, 0, length)) {
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i)
      if (line[i]) line[kept++] = line[i];
    length = kept;
  }
  size_t start = 0, end = length;
  while (end > 0 && line[end - 1] == ' ') --end;
  while (start < end && line[start] == ' ') ++start;
  if (end - start > 65) return;
  unsigned char record[65];
  memset(record, ' ', 65);
  memcpy(record, line + start, end - start);
  put(out, &out_length, 1, line + start, end - start);
  put(out, &out_length, 1, "\r\n", 2);
#ifdef ONE_WRITE_A_RECORD
  pwrite(tags, record, 65, offset);
  offset += 65;
#else
  put(records, &records_length, tags, record, 65);
#endif
}

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  tags = open("VARO.TAG", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  /* A block and the start of a line that it left unfinished. */
  unsigned char *data = malloc(2 * BLOCK);
  size_t held = 0;
  int skip_lf = 0, done = 0;
  while (!done) {
    ssize_t n = read(fd, data + held, BLOCK);
    if (n <= 0) break;
    size_t size = held + (size_t)n;
    unsigned char *stop = memchr(data + held, 26, (size_t)n);
    if (stop) {
      size = (size_t)(stop - data);
      done = 1;
    }
    size_t at = 0;
    if (skip_lf && at < size && data[at] == '\n') ++at;
    skip_lf = 0;
    for (;;) {
      unsigned char *cr = memchr(data + at, '\r', size - at);
      if (!cr) break;
      size_t end = (size_t)(cr - data);
      tagline(data + at, end - at);
      at = end + 1;
      if (at == size) {
        skip_lf = 1;
      } else if (data[at] == '\n') {
        ++at;
      }
    }
    held = size - at;
    memmove(data, data + at, held);
    if (held > BLOCK) return 2; /* a line longer than a block */
  }
  if (held > 0) tagline(data, held);
  write(1, out, out_length);
#ifndef ONE_WRITE_A_RECORD
  write(tags, records, records_length);
#endif
  return 0;
}
