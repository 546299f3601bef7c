// The converter's loop over its input, the one that both doors run: the
// end-of-file test before every read, the reader of the conversion mode,
// and the record writer for each tagline read.
#pragma once

#include <string>

#include "convert/command_line.h"

namespace dirarad {

struct ListLine;

// Every tagline of the door's input, read and written, until the
// end-of-file test finds no more. Door: see convert/converter_door.h.
template <typename Door>
void convert_input(Door& door, ConversionMode mode);

// The next line of the door's list, and its record if it is kept. The
// end-of-file test has just answered false; room and line are the
// reader's (see take_next_line).
template <typename Door>
void convert_next_line(Door& door, std::string& room, ListLine& line);

}  // namespace dirarad
