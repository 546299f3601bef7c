// The run's memory: the host's buffers and the room for texts and channel
// records, taken once, after start-up and before the first file is opened.
#pragma once

namespace dirarad {

struct Run;

// The memory that the run holds once it is taken, given back when the run
// is over.
class RunMemory {
 public:
  RunMemory() = default;
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;
  ~RunMemory();

  bool taken = false;
};

// Whether the heap has room for the program's start-up, up to the point
// where a refused allocation is reported; a host without it cannot even
// throw, and the program must not start.
bool room_to_start();

// Raises 7 "Out of memory" when the host cannot give it: the run ends
// before any file is touched, and an old tag file stays as it was.
void take_run_memory(Run& run);

}  // namespace dirarad
