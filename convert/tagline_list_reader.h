// The tagline list: a plain text file, one tagline a line. Lines end at a CR
// or a CR LF; an LF elsewhere is text; byte 0 is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/string_memory.h"

namespace dirarad {

struct Run;

// Bytes of a line gathered before they are joined to it.
inline constexpr std::size_t kPieceLength = kTextPiece;

// The next line of the channel, without its line end, into tagline (what
// it held is replaced; its room is used again). The end-of-file test has
// just answered false; reading past the end raises 62.
void read_next_tagline(Run& run, std::int16_t number, std::string& tagline);

}  // namespace dirarad
