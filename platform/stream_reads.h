// The reads of a pipe, a terminal or a host device opened by name. DOS
// waits for the whole count a read asks of a device, so the host's reads
// are continued until it has come or the input ends. Such a read may keep
// the program waiting: what was written before it reaches the host first
// (hand_on), as DOS made it, so that nothing is held back from a reader on
// the other side or lost if the run is ended there.
#pragma once

#include <functional>
#include <span>

#include "platform/host_io.h"

namespace dirarad {

host::Transfer read_stream(int fd, std::span<unsigned char> into,
                           const std::function<void()>& hand_on);

}  // namespace dirarad
