// The tagline list reader over a fake channel: the taglines, joined with
// line ends (a CR, or a CR LF), give back the input less every byte 0 and
// less what follows the first Ctrl-Z.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/dos_door.h"
#include "convert/tagline_list_reader.h"
#include "services/channels.h"
#include "services/run.h"
#include "services/run_error.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace {

struct Joiner {
  const std::vector<std::string>& taglines;
  const std::string& data;
  std::set<std::pair<std::size_t, std::size_t>> failed;

  // Whether taglines from i on, each after its line end, make data from pos on.
  bool matches(std::size_t i, std::size_t pos) {
    if (i == taglines.size()) {
      const std::string rest = data.substr(pos);
      return rest.empty() || rest == "\r" || rest == "\r\n";
    }
    if (failed.count({i, pos}) != 0) return false;
    const std::string& line = taglines[i];
    bool ok = data.compare(pos, line.size(), line) == 0;
    if (ok) {
      const std::size_t end = pos + line.size();
      if (i + 1 == taglines.size()) {
        ok = matches(i + 1, end);
      } else {
        ok = end < data.size() && data[end] == '\r' &&
             ((end + 1 < data.size() && data[end + 1] == '\n' && matches(i + 1, end + 2)) ||
              matches(i + 1, end + 1));
      }
    }
    if (!ok) failed.insert({i, pos});
    return ok;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  dirarad::testing::FakeDos dos;
  dirarad::testing::FakeDisplay display;
  dos.add_file("C:\\LIST.TXT", input);
  dirarad::Run run(dos, display);
  dirarad::open_channel(run, "C:\\LIST.TXT", 1, -1, dirarad::channel_mode::kSequentialInput);
  dirarad::DosDoor door(run);
  std::vector<std::string> taglines;
  try {
    while (dirarad::end_of_file_test(run, 1) == 0) {
      taglines.push_back({});
      dirarad::read_next_tagline(door, taglines.back());
    }
  } catch (const dirarad::RunTimeError& error) {
    if (error.number != 14) std::abort();
    return 0;
  }
  std::string data = input.substr(0, input.find('\x1a'));
  std::erase(data, '\0');
  for (const std::string& line : taglines) {
    if (line.find('\0') != std::string::npos) std::abort();
  }
  Joiner joiner{taglines, data, {}};
  if (!joiner.matches(0, 0)) std::abort();
  return 0;
}
