#include "services/run_memory.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "services/run.h"
#include "services/run_error.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

// A tagline of the longest length grows as it is read, its old and new
// copies held at once, and is then shown and written: room for three
// copies. The converter's two channels each hold a record and a block
// buffer.
constexpr std::size_t kTextCopies = 3;
constexpr std::size_t kChannelRecordRoom = sizeof(Channel) + 512 + 256;
constexpr std::size_t kRoom = kTextCopies * (kLongestText + 1) + 2 * kChannelRecordRoom;

// What the start-up takes (the DOS layer, the display's cells, the run's
// state) and a report's error on its way to the run frame.
constexpr std::size_t kStartRoom = 96 * 1024;

// What the opens of the two channels take for a while beside it: a
// directory's listing for each part of a name that is not spelt as on the
// host, and the names themselves.
constexpr std::size_t kOpenRoom = 64 * 1024;

// Seen from outside, so that the probe is really made.
void* volatile room_seen = nullptr;

// Whether the heap can hold size bytes now; they are given back at once.
bool heap_room(std::size_t size) {
  void* const room = std::malloc(size);
  if (room == nullptr) return false;
  room_seen = room;
  std::free(room);
  room_seen = nullptr;
  return true;
}

// The room for texts and channel records, held from the first open on.
// The first allocation that the host refuses later is given it, and made
// again: a run that could start never fails for want of a tagline's copies
// once it has cut its tag file.
void* held_room = nullptr;

void give_held_room() {
  std::free(held_room);
  held_room = nullptr;
  std::set_new_handler(nullptr);
}

bool hold_room_for_texts_and_channels() {
  if (held_room != nullptr) return true;
  held_room = std::malloc(kRoom);
  if (held_room == nullptr) return false;
  std::set_new_handler(give_held_room);
  return true;
}

}  // namespace

RunMemory::~RunMemory() {
  if (taken) give_held_room();
}

bool room_to_start() { return heap_room(kStartRoom); }

void take_run_memory(Run& run) {
  if (run.memory.taken) return;
  const bool buffers = run.dos.take_buffers();
  run.memory.taken = hold_room_for_texts_and_channels();
  if (!buffers || !run.memory.taken || !heap_room(kOpenRoom)) {
    raise_run_time_error(run, error_number::kOutOfMemory);
  }
}

}  // namespace dirarad
