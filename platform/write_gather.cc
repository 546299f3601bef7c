/*
 * Joins writes that follow one another on one handle into one buffer, which make later sends to
 * the host with pwrite. can_take must accept a write before take copies it. The end, tag and
 * output mark of each write are kept beside the bytes, so that a failure found late is still
 * reported for the write it belongs to.
 */
#include "platform/write_gather.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/host_errors.h"

namespace dirarad {

bool WriteGather::can_take(std::uint16_t handle, std::uint64_t offset, std::size_t size) const {
  if (!holds()) return size <= kCapacity;
  // With 50 bytes held from offset 100, only a write at offset 150 on the same handle fits.
  return handle == handle_ && offset == offset_ + length_ && length_ + size <= kCapacity;
}

void WriteGather::take(std::uint16_t handle, int fd, std::uint64_t offset,
                       std::span<const unsigned char> bytes, std::uint32_t tag,
                       std::size_t output_mark) {
  if (!bytes_) bytes_ = std::make_unique<unsigned char[]>(kCapacity);
  if (!holds()) {
    handle_ = handle;
    fd_ = fd;
    offset_ = offset;
    length_ = 0;
    writes_.reserve(kCapacity / 64);
  }
  std::memcpy(bytes_.get() + length_, bytes.data(), bytes.size());
  length_ += bytes.size();
  writes_.push_back(Write{length_, tag, output_mark});
}

std::optional<WriteGather::Failure> WriteGather::make() {
  if (!holds()) return std::nullopt;
  std::size_t done = 0;
  int error = 0;
  while (done < length_) {
    const ssize_t n = ::pwrite(fd_, bytes_.get() + done, length_ - done,
                               static_cast<off_t>(offset_ + done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A pwrite that takes nothing without an error ends up as a short count, as a full disk
      // does.
      error = n == 0 ? 0 : errno;
      break;
    }
  }
  std::vector<Write> writes;
  writes.swap(writes_);
  length_ = 0;
  if (done == writes.back().end) return std::nullopt;

  // The first write whose bytes the host did not all take.
  const auto failed = std::find_if(writes.begin(), writes.end(),
                                   [done](const Write& w) { return w.end > done; });
  // With writes ending at 10, 30 and 60 and 35 bytes done, the third failed after 5 of its bytes.
  const std::size_t start = failed == writes.begin() ? 0 : std::prev(failed)->end;
  Failure failure;
  failure.failure.handle = handle_;
  failure.failure.tag = failed->tag;
  failure.output_mark = failed->output_mark;
  if (error == 0 || is_full_disk(error)) {
    failure.failure.result = DosResult{static_cast<std::uint16_t>(done - start), 0};
  } else {
    const DosFailure dos = dos_failure_of_errno(error);
    failure.extended_error = dos.extended;
    failure.failure.result = DosResult{0, dos.error};
    if (dos.critical) failure.failure.critical = CriticalError{*dos.critical, false};
  }
  writes.clear();
  writes.swap(writes_);  // keeps the room for the next writes
  return failure;
}

}  // namespace dirarad
