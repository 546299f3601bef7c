// Micro-benchmarks of the converter's inner loops over the fake DOS: the
// tagline list reader, the colour-code stripper and write tagline.
#include <benchmark/benchmark.h>

#include <string>

#include "convert/dos_door.h"
#include "convert/rumours_reader.h"
#include "convert/tag_record.h"
#include "convert/tagline_list_reader.h"
#include "services/channels.h"
#include "services/run.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace {

using dirarad::testing::FakeDisplay;
using dirarad::testing::FakeDos;

// The running number makes the lines differ in length: for 10000 lines it goes from 0 to 9999, one
// to four digits.
std::string list_of(int lines) {
  std::string list;
  for (int i = 0; i < lines; ++i) {
    list +=
        "  never trust a computer you cannot lift, tagline number " + std::to_string(i) + "\r\n";
  }
  return list;
}

// One iteration reads the whole list to its end, which uses the channel up, so each iteration gets
// a fresh DOS, run and door, built while the timer is paused.
void ReadNextTagline(benchmark::State& state) {
  const std::string list = list_of(10000);
  for (auto _ : state) {
    state.PauseTiming();
    FakeDos dos;
    FakeDisplay display;
    dos.add_file("C:\\LIST.TXT", list);
    dirarad::Run run(dos, display);
    dirarad::open_channel(run, "C:\\LIST.TXT", 1, -1, dirarad::channel_mode::kSequentialInput);
    dirarad::DosDoor door(run);
    state.ResumeTiming();
    std::string tagline;
    while (dirarad::end_of_file_test(run, 1) == 0) {
      dirarad::read_next_tagline(door, tagline);
      benchmark::DoNotOptimize(tagline);
    }
  }
  // An iteration covers the whole list, so its size times the iterations gives the bytes read.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(ReadNextTagline);

// The text mixes codes of a bar and two characters, such as |04 and |0B, with codes of a bar and
// one letter, |B and |R, so both lengths are met.
void StripColourCodes(benchmark::State& state) {
  const std::string text = "|04Rumour has it|07: the |0Bsysop|07 never sleeps, |Bnor |Rdoes he";
  for (auto _ : state) benchmark::DoNotOptimize(dirarad::strip_colour_codes(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(StripColourCodes);

// One open file serves all iterations here, so only the writing is timed, not the open.
void WriteTagline(benchmark::State& state) {
  FakeDos dos;
  FakeDisplay display;
  dirarad::Run run(dos, display);
  dirarad::open_channel(run, "VARO.TAG", 2, 65, dirarad::channel_mode::kRecord);
  dirarad::DosDoor door(run);
  const std::string tagline = "   A clean desk is a sign of a cluttered desk drawer.  ";
  for (auto _ : state) {
    dirarad::write_tagline(door, tagline);
    // The fake DOS keeps its calls and output in memory; they are emptied now and then, off the
    // clock, so that they do not grow with the iteration count.
    if (dos.calls.size() > 100000) {
      state.PauseTiming();
      dos.calls.clear();
      dos.output.clear();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(WriteTagline);

}  // namespace

BENCHMARK_MAIN();
