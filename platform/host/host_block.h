// How much the program moves in one host call: the block that a disk file
// and CON's input are read ahead in, and that standard output and the
// gathered writes hold, as DOS's own buffers held a file's sectors.
#pragma once

#include <cstddef>

namespace dirarad {

inline constexpr std::size_t kHostBlock = 256 * 1024;

}  // namespace dirarad
