// A cursor report that the terminal sends after the start-up's query has
// given up waiting (a slow link) is no input: it is taken out of what the
// terminal hands over, wherever it stands, until it has come.
#pragma once

#include <span>
#include <string>
#include <sys/types.h>

namespace dirarad {

// The query on the terminal that is device has timed out: its answer may
// still come.
void note_cursor_report_late(dev_t device);
// Whether a late answer is still awaited from the terminal on fd.
bool cursor_report_awaited(int fd);
// The late answer has come, or will no longer be looked for.
void note_cursor_report_over();

// Takes the first complete ESC [ digits ; digits R out of the bytes that
// pass. An ESC, and what follows it, is held until the bytes after it rule
// the report out.
class LateReportFilter {
 public:
  // The bytes that pass, appended to out.
  void feed(std::span<const unsigned char> bytes, std::string& out);
  // What is held, given up to out: no more bytes come, or the report is
  // no longer looked for.
  void release(std::string& out);
  bool report_removed() const { return removed_; }

 private:
  void take(unsigned char byte, std::string& out);

  std::string held_;
  bool removed_ = false;
};

}  // namespace dirarad
