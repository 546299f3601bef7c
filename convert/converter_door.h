// The converter's door: all that its reader, its record writer and its loop
// over the input ask of what lies beneath them, and nothing else. The reads
// of the input (a tagline list's blocks, a rumours file's records, the
// end-of-file test before each), and the tag file's record writes with the
// echo of each kept tagline. No names, no opens, no run frame.
//
// Two doors open onto the one converter. The DOS mode's (convert/dos_door.h)
// is the DOS services' channels, opened by the run driver, with the console's
// echo and the call sites that a run-time error report names. The Linux
// mode's is its own inputs and new output, with no echo. The same reader,
// block-buffer rules and record writer make the tag file behind either, so
// the Linux mode's tag file is the DOS program's by construction.
//
// The reader, the record writer and the loop take the door as a template
// parameter Door, compiled for two: ConverterDoor, which any door
// implements (the Linux mode's), and DosDoor, which is final, so that its
// calls are direct ones and the DOS mode's roads pay nothing for a door.
#pragma once

#include <string>
#include <string_view>

#include "convert/tag_record.h"
#include "services/channels.h"
#include "services/sequential_input.h"

namespace dirarad {

// A kept tagline as the console shows it: its trimmed text, and what is
// known of its bytes.
struct Echo {
  std::string_view text;
  // No byte 0, CR or LF among them.
  bool plain = false;
  // The CR LF of the tagline's line end stands right after them.
  bool line_end_follows = false;
};

// Its block reads refill the tagline list's channel's block buffer (only a
// door whose input can be a device serves one-byte reads at once).
class ConverterDoor : public BlockReads {
 public:
  // The end-of-file test of the input, made before every read: true once
  // no further data can be had. Consumes nothing.
  virtual bool input_ended() = 0;

  // A tagline list's channel, open for sequential input, as a read of a
  // line begins: the reader takes its bytes from its block buffer.
  virtual Channel& list_input() = 0;

  // A rumours file's next record into record; a record past the end is
  // filled with byte 0, and ends the data.
  virtual void read_record(std::span<unsigned char> record) = 0;

  // A kept tagline: its echo, then its record as the tag file's next.
  virtual void write_record(const TagRecord& record, const Echo& echo) = 0;
  // A tagline dropped as longer than a record; text is its trimmed text.
  virtual void tagline_dropped(std::string_view text) = 0;

  // The whole lines ahead of the list's reads, converted at once, as
  // convert_next_line would convert them one after another (room may be
  // used as the reader uses it): false, with nothing done, when the door
  // has no quicker way for them.
  virtual bool convert_whole_lines(std::string& room) {
    static_cast<void>(room);
    return false;
  }
  // The same for the whole records ahead of a rumours file's reads, as the
  // rumours reader and the record writer would convert them.
  virtual bool convert_whole_records() { return false; }

 protected:
  ~ConverterDoor() = default;
};

}  // namespace dirarad
