// The descriptors the Linux mode found open when it started. Before
// anything else opens a file, each of standard input, output and error
// that is closed is held on the null device, so that no file of the run
// can take its number (a new file on descriptor 0 had been read as the
// input, on 2 had taken the warnings), and is remembered as closed: the
// run then treats it as the closed descriptor it was.
#pragma once

#include <string>

namespace dirarad {

// Takes stock, holding the closed standard descriptors. Raises HostFailure
// when one cannot be held.
void take_stock_of_descriptors();

// Whether fd was open when the run started.
bool open_at_start(int fd);

// A descriptor of the run that name reaches ("-", or a descriptor link
// such as /dev/stdout), as it stood at the start: fd itself, or raises
// HostFailure naming it, "Bad file descriptor" for a standard one that was
// closed and "No such file or directory" for any other that was not open
// (the run's own files have taken such numbers since).
int descriptor_from_start(int fd, const std::string& name);

}  // namespace dirarad
