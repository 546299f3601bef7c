// The reads of a disk file at DOS's file position: served from a large
// block read ahead, as DOS's own buffers served them, or, for a file that
// is also written another way (standard output's own file), read from the
// host as it stands at each read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <sys/types.h>

#include "platform/host/host_block.h"

namespace dirarad {

class DiskReads {
 public:
  static constexpr std::size_t kCapacity = kHostBlock;

  // Up to into.size() bytes of fd from offset: the count read, 0 at the
  // end of the file, or -1 with errno set.
  ssize_t read(int fd, std::uint64_t offset, std::span<unsigned char> into);

  // A block to read ahead into, taken by the host layer before the run
  // reads (null when the host refuses it), handed from a handle closed to
  // the next one; a handle that has none takes one at its first read.
  using Block = std::unique_ptr<unsigned char[]>;
  static Block take_block();
  bool has_block() const { return buffer_ != nullptr; }
  void give_block(Block block) { buffer_ = std::move(block); }
  Block give_back_block() {
    drop();
    return std::move(buffer_);
  }

  // The bytes read ahead from offset on: what reads from there deliver
  // without a host read.
  std::span<const unsigned char> read_ahead(std::uint64_t offset) const {
    if (direct_ || offset < offset_ || offset >= offset_ + length_) return {};
    return {buffer_.get() + (offset - offset_),
            static_cast<std::size_t>(offset_ + length_ - offset)};
  }

  // Forgets what was read ahead, after the file has been written.
  void drop() { length_ = 0; }
  // From now on nothing is read ahead.
  void read_direct() {
    drop();
    direct_ = true;
  }

 private:
  bool direct_ = false;
  std::unique_ptr<unsigned char[]> buffer_;
  std::uint64_t offset_ = 0;  // the file offset of buffer_[0]
  std::size_t length_ = 0;
};

}  // namespace dirarad
