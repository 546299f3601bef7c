// Host calls that fail when a test says so: a table for the Linux layer's
// one door (platform/host/host_calls.h) that passes every call on to the C
// library, counts the calls a fault can strike, and makes the N-th of them
// (counted from 1) fail with an errno instead, as the host would. A
// persistent fault fails every later call of the same kind too, as a host
// whose reads, writes or opens have broken for good. EINTR can strike any
// call; EAGAIN strikes only the transfers, the calls that meet it on a
// host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_calls.h"

namespace dirarad::testing {

// Each call of the host's table, by its name.
enum class HostCall : std::uint8_t {
#define DIRARAD_HOST_CALL_KIND(name, type) name,
  DIRARAD_HOST_CALLS(DIRARAD_HOST_CALL_KIND)
#undef DIRARAD_HOST_CALL_KIND
};

std::string_view to_string(HostCall call);

struct HostFault {
  std::size_t at = 0;  // the call struck first, from 1; 0 strikes none
  int error = 0;
  bool persistent = false;
};

// A call that a fault struck: its kind, the host file its fd reached, for
// pread and pwrite the file offset, and for the writes what they were to
// write.
struct StruckCall {
  HostCall call = HostCall::open;
  int fd = -1;
  std::string file;  // the fd's target as /proc names it; empty without an fd
  std::uint64_t offset = 0;
  std::string bytes;
  bool last_of_its_kind = false;  // no later call of its kind came in the run
};

class HostFaults {
 public:
  // In place of the table in use while it lives; one at a time.
  explicit HostFaults(HostFault fault);
  HostFaults(const HostFaults&) = delete;
  HostFaults& operator=(const HostFaults&) = delete;
  ~HostFaults();

  // The calls the fault could have struck so far.
  std::size_t calls() const { return calls_; }
  std::size_t struck_count() const { return struck_.size(); }
  // The calls struck so far, each as the run stands now.
  std::vector<StruckCall> struck() const;

  // For a test that plays the other side of a terminal: called before each
  // read, struck or not; after each write, with the bytes the host took;
  // and before each poll that waits, to give the limit the host waits for
  // (-1: none), where the test knows that nothing will come (0 lets the
  // time pass at once).
  std::function<void(int fd, std::size_t size)> before_read;
  std::function<void(int fd, std::string_view taken)> after_write;
  std::function<int(int fd, int limit_ms)> poll_limit;

  // Whether this call is struck; counts it. For the table's entries.
  bool strikes(HostCall call, int fd, std::uint64_t offset, std::string_view bytes = {});

 private:
  HostFault fault_;
  std::size_t calls_ = 0;
  std::vector<HostCall> broken_;  // the kinds a persistent fault fails from now on
  std::vector<StruckCall> struck_;
  std::vector<std::size_t> places_;   // each struck call's among the calls of its kind
  std::vector<std::size_t> of_kind_;  // the calls made of each kind
  HostCallsInPlace in_place_;
};

}  // namespace dirarad::testing
