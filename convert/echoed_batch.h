// Kept taglines gathered for one DOS call that makes their writes, and the
// reads of the input before them, all at once (Dos::write_echoed_records):
// each one's echo and record image as the record writer makes them, and
// how far the input has been read by its record's write. The DOS roads run
// at their floor so, with the effects of the calls that the converter makes
// one tagline after another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/tag_record.h"
#include "dos/dos.h"
#include "services/console.h"

namespace dirarad {

struct Run;

// The taglines that one batch takes, kept or not.
inline constexpr std::size_t kMostBatchTaglines = 256;
// A text is copied in runs of a record's length, past its end.
inline constexpr std::size_t kEchoSlack = kTagRecordLength;

// Kept from batch to batch; its contents left unset.
struct EchoedBatch {
  std::array<unsigned char, kMostBatchTaglines*(kTagRecordLength + sizeof kLineEnd) + kEchoSlack>
      echoes;
  std::array<std::uint16_t, kMostBatchTaglines> echo_ends;
  std::array<std::uint32_t, kMostBatchTaglines> input_ends;
  // A record's length past the last: a record image's copies may reach it.
  std::array<unsigned char, (kMostBatchTaglines + 1) * kTagRecordLength> records;
  std::size_t kept = 0;
  std::size_t echo_end = 0;
};

// How one batch of taglines came out.
enum class Batch {
  kConverted,
  kNone,     // none was ready, and nothing was done
  kRefused,  // the host makes the writes one by one, and nothing was done
};

// Empty again, for the next batch.
inline void clear(EchoedBatch& batch) {
  batch.kept = 0;
  batch.echo_end = 0;
}

// Whether a text holds none of the bytes that the console shows otherwise
// than as they are (0, CR, LF): only such echoes go out at once.
bool is_plain(std::string_view text);

// The next tagline of the batch, which is plain: its echo and record image
// when it is kept, as write_tagline would make them; whether it was. The
// bytes from the tagline on, up to readable_end, may be read. input_end:
// the bytes of the input read by the time its record is written.
bool gather(EchoedBatch& batch, std::string_view tagline, const char* readable_end,
            std::uint32_t input_end);

// The batch's writes, with the reads of the input before them, in one DOS
// call from the record writer's call site, and the tag file's channel
// moved on past the records; false, with nothing done, when the host makes
// them one by one.
bool write_batch(Run& run, const EchoedBatch& batch, const ReadsAhead& reads);

}  // namespace dirarad
