// The DOS road by name at its floor: all the whole lines of a tagline
// list's block buffer read and written as tag records at once, with the
// effects of convert_next_line one line after another, the same DOS calls
// where the host makes them one by one, in the same order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/tag_record.h"
#include "convert/tagline_list_reader.h"
#include "services/console.h"

namespace dirarad {

struct Run;
class DosDoor;

// A block buffer of up to 512 bytes (the default's size, the largest that
// is taken at once) holds fewer whole lines, each with the byte after its
// CR, and echoes of fewer bytes than twice that (a CR alone is echoed as
// CR LF); one more line, begun in the block before, may go with them.
inline constexpr std::size_t kMostBufferedLines = 512;
inline constexpr std::size_t kMostRecords = kMostBufferedLines + 1;
inline constexpr std::size_t kMostEchoBytes =
    2 * kMostBufferedLines + kTagRecordLength + sizeof kLineEnd;
// A text is copied in runs of a record's length, past its end.
inline constexpr std::size_t kEchoSlack = kTagRecordLength;

// Where the lines of one block buffer are gathered; kept from buffer to
// buffer, its contents left unset.
struct BufferedLines {
  std::array<ListLine, kMostBufferedLines> taken;
  std::array<unsigned char, kMostEchoBytes + kEchoSlack> echoes;
  std::array<std::uint16_t, kMostRecords> echo_ends;
  // A record's length past the last: a record image's copies may reach it.
  std::array<unsigned char, (kMostRecords + 1) * kTagRecordLength> records;
};

// Whether the input channel is open on a file read a block at a time,
// whose block buffer may hold whole lines. Looks only.
bool input_holds_whole_lines(const Run& run);

// On an input channel that input_holds_whole_lines accepts, door being the
// DOS door over run: the whole lines that the input channel's block buffer
// holds from its position on, converted as convert_next_line would convert
// them one after another, each but the first after its own end-of-file
// test; and on, a block after another, while the line that a block leaves
// unfinished is plain: false, and nothing done, when the buffer holds no
// such line or the console does not take them as they are. The end-of-file
// test has just answered false; when true comes back, the last test made
// may have answered true too (another then answers it again, with no
// effect).
bool convert_buffered_lines(Run& run, DosDoor& door, BufferedLines& lines, std::string& room,
                            ListLine& line);

}  // namespace dirarad
