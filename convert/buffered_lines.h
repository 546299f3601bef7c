// The DOS roads of a tagline list at their floor: the whole lines that
// the input's block buffer holds, and what the host has read ahead past it
// (a disk file's next blocks, CON's bytes from a file, a pipe or typed
// lines), read and written as tag records in one DOS call with the effects
// of convert_next_line one line after another: the same reads, the same
// echoes and records, in the same order. No read waits: only bytes that
// the host already holds are taken.
#pragma once

#include <array>
#include <string>

#include "convert/echoed_batch.h"
#include "convert/tagline_list_reader.h"

namespace dirarad {

struct Run;
class DosDoor;

// Where one batch of lines is gathered; kept from batch to batch, its
// contents left unset.
struct BufferedLines {
  std::array<ListLine, kMostBatchTaglines> taken;
  // The bytes of the input, from the channel's buffered ones on, up to the
  // CR that ends each line.
  std::array<std::size_t, kMostBatchTaglines> carriage_returns;
  EchoedBatch batch;
};

// Door being the DOS door over run, whose input channel is open for
// sequential input and whose console takes plain lines, and the
// end-of-file test having just answered false: the plain lines ahead, up
// to kMostBatchTaglines of them, each but the first after its own
// end-of-file test, converted so. A line that the block buffer and what
// was read ahead hold only together is joined in room.
Batch convert_buffered_lines(Run& run, DosDoor& door, BufferedLines& lines, std::string& room);

}  // namespace dirarad
