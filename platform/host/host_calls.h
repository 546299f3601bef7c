// The one table of the host's calls that the Linux layer makes: the C
// library's by default; a test puts a table of its own in its place to
// make any host call fail. Code reaches the host through the robust forms
// of platform/host/host_io.h, which read this table; only a fatal signal's
// handler calls the C library itself.
#pragma once

#include <dirent.h>
#include <iconv.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <termios.h>
#include <type_traits>

#include "platform/host/host_call_list.h"

namespace dirarad {

// Each call fails as the C library's does: -1 or a null pointer, with
// errno set (ttyname_r as well; isatty answers 0; iconv_open answers
// (iconv_t)-1 and iconv (size_t)-1). A close gives the fd up
// even when it fails; readdir answers null at the end with errno
// untouched; getpgrp, geteuid, freelocale and umask never fail.
struct HostCalls {
#define DIRARAD_HOST_CALL_FIELD(name, type) std::add_pointer_t<type> name;
  DIRARAD_HOST_CALLS(DIRARAD_HOST_CALL_FIELD)
#undef DIRARAD_HOST_CALL_FIELD
};

// The C library's own calls.
const HostCalls& library_calls();

// The table in use.
const HostCalls& host_calls();

// Puts a table in place of the one in use for as long as it lives.
class HostCallsInPlace {
 public:
  explicit HostCallsInPlace(const HostCalls& calls);
  HostCallsInPlace(const HostCallsInPlace&) = delete;
  HostCallsInPlace& operator=(const HostCallsInPlace&) = delete;
  ~HostCallsInPlace();

 private:
  const HostCalls* kept_;
};

}  // namespace dirarad
