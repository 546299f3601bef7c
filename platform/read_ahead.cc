/*
 * Serves reads at given file offsets from one buffer, refilled by pread when the wanted byte lies
 * outside it, so the descriptor's own position never moves.
 */
#include "platform/read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dirarad {

ssize_t ReadAhead::read(int fd, std::uint64_t offset, std::span<unsigned char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const std::uint64_t at = offset + done;
    if (at < offset_ || at >= offset_ + length_) {
      if (!buffer_) buffer_ = std::make_unique<unsigned char[]>(kCapacity);
      ssize_t n;
      do {
        n = ::pread(fd, buffer_.get(), kCapacity, static_cast<off_t>(at));
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        // With the window emptied, the next read asks the host again. Bytes copied before the
        // failure are returned as a short count.
        length_ = 0;
        return done > 0 ? static_cast<ssize_t>(done) : -1;
      }
      offset_ = at;
      length_ = static_cast<std::size_t>(n);
      // End of file also leaves an empty window, so later growth is seen.
      if (n == 0) break;
    }
    const std::size_t from = static_cast<std::size_t>(at - offset_);
    const std::size_t n = std::min(into.size() - done, length_ - from);
    std::memcpy(into.data() + done, buffer_.get() + from, n);
    done += n;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace dirarad
