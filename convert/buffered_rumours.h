// The DOS roads of a rumours file at their floor: the whole records that
// the host has read ahead of the input (a disk file's next blocks, CON's
// bytes from a file or a pipe), read and written as tag records in one DOS
// call with the effects of the record reads and record writes one record
// after another. No read waits: only records that the host already holds
// are taken.
#pragma once

#include "convert/echoed_batch.h"

namespace dirarad {

struct Run;

// The input channel being open in record mode for a rumours file, its
// console taking plain lines, and the end-of-file test having just
// answered false: the records read ahead, up to kMostBatchTaglines of
// them, converted so, each but the first after its own end-of-file test;
// up to the first whose kept text the console would not show as it is.
Batch convert_buffered_rumours(Run& run, EchoedBatch& batch);

}  // namespace dirarad
