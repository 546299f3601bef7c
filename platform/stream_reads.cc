/*
 * Hands on pending output first, then reads until the span is full or input ends.
 */
#include "platform/stream_reads.h"

namespace dirarad {

host::Transfer read_stream(int fd, std::span<unsigned char> into,
                           const std::function<void()>& hand_on) {
  hand_on();
  return host::read_all(fd, into);
}

}  // namespace dirarad
