#include "platform/linux_dos/disk_reads.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/host/host_io.h"

namespace dirarad {

DiskReads::Block DiskReads::take_block() {
  return Block(new (std::nothrow) unsigned char[kCapacity]);
}

ssize_t DiskReads::read(int fd, std::uint64_t offset, std::span<unsigned char> into) {
  if (direct_) return host::read_some_at(fd, into, offset);
  std::size_t done = 0;
  while (done < into.size()) {
    const std::uint64_t at = offset + done;
    if (at < offset_ || at >= offset_ + length_) {
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<unsigned char[]>(kCapacity);
      const ssize_t n = host::read_some_at(fd, {buffer_.get(), kCapacity}, at);
      if (n < 0) {
        length_ = 0;
        if (done > 0) return static_cast<ssize_t>(done);
        // A host may refuse a large read where the block asked for would
        // still have come: that is read on its own before any error counts.
        return host::read_some_at(fd, into, at);
      }
      offset_ = at;
      length_ = static_cast<std::size_t>(n);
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
