#include "platform/linux_dos/write_gather.h"

#include <atomic>
#include <cstring>
#include <new>

#include "platform/host/host_io.h"
#include "platform/host/signals.h"
#include "platform/linux_dos/host_errors.h"

namespace dirarad {

namespace {

// A write made on its own that the host did not take whole, as the DOS
// write would have answered.
WriteGather::Failure failure_of(std::uint16_t handle, std::uint32_t tag,
                                const WriteGather::Marks& marks, std::size_t size,
                                const host::Transfer& alone) {
  WriteGather::Failure failure;
  failure.failure.handle = handle;
  failure.failure.tag = tag;
  failure.marks = marks;
  const DosWrite dos = dos_write_of(size, alone.count, alone.error);
  failure.failure.result = DosResult{static_cast<std::uint16_t>(dos.count), 0};
  if (dos.failure) {
    failure.extended_error = dos.failure->extended;
    failure.failure.result = DosResult{0, dos.failure->error};
    if (dos.failure->critical) {
      failure.failure.critical = CriticalError{*dos.failure->critical, false};
    }
  }
  return failure;
}

}  // namespace

bool WriteGather::take_buffers() {
  if (bytes_) return true;
  try {
    writes_.reserve(kMostWrites);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bytes_.reset(new (std::nothrow) unsigned char[kCapacity]);
  return bytes_ != nullptr;
}

void WriteGather::begin(std::uint16_t handle, int fd, std::uint64_t offset) {
  // Filled as they come: no page of them is touched before it is needed.
  if (!bytes_) {
    bytes_ = std::make_unique_for_overwrite<unsigned char[]>(kCapacity);
    writes_.reserve(kMostWrites);
  }
  if (!holds()) {
    handle_ = handle;
    fd_ = fd;
    offset_ = offset;
    length_ = 0;
  }
}

void WriteGather::take(std::uint16_t handle, int fd, std::uint64_t offset,
                       std::span<const unsigned char> bytes, std::uint32_t tag,
                       const Marks& marks) {
  begin(handle, fd, offset);
  std::memcpy(bytes_.get() + length_, bytes.data(), bytes.size());
  writes_.push_back(Write{length_ + bytes.size(), tag, marks});
  // The write is in place before a signal's handler can count it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ++count_;
  length_ += bytes.size();
}

void WriteGather::take_records(std::uint16_t handle, int fd, std::uint64_t offset,
                               std::span<const unsigned char> bytes, std::size_t record_length,
                               std::uint32_t tag, const Marks& marks,
                               std::span<const std::uint16_t> output_ends,
                               std::span<const std::uint32_t> input_ends) {
  begin(handle, fd, offset);
  std::memcpy(bytes_.get() + length_, bytes.data(), bytes.size());
  Marks at = marks;
  for (std::size_t i = 0; i < output_ends.size(); ++i) {
    at.output.held = marks.output.held + output_ends[i];
    if (!input_ends.empty()) at.input = marks.input + input_ends[i];
    writes_.push_back(Write{length_ + (i + 1) * record_length, tag, at});
  }
  // The writes are in place before a signal's handler can count them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  count_ += output_ends.size();
  length_ += bytes.size();
}

std::optional<WriteGather::Failure> WriteGather::flush() {
  if (!holds()) return std::nullopt;
  const host::Transfer written = host::write_all_at(fd_, {bytes_.get(), length_}, offset_);
  if (written.count == length_) {
    empty();
    return std::nullopt;
  }
  // A host may refuse a large write where the writes it was made of would
  // still have gone in, a disk that is nearly full among them: from the
  // first write it did not take whole on, each is made on its own, as it
  // came, and the first of those that fails is the one that failed. A
  // handler that made the held writes again meanwhile would make those
  // after it, which one write at a time never reached.
  const SignalsHeldBack held_back;
  std::optional<Failure> failure;
  std::size_t start = 0;
  for (std::size_t i = 0; i < count_ && !failure; ++i) {
    const Write& write = writes_[i];
    if (write.end > written.count) {
      const std::size_t size = write.end - start;
      const host::Transfer alone =
          host::write_all_at(fd_, {bytes_.get() + start, size}, offset_ + start);
      if (alone.count < size) failure = failure_of(handle_, write.tag, write.marks, size, alone);
    }
    start = write.end;
  }
  if (failure) failed_output_ = failure->marks.output.held;
  empty();
  return failure;
}

void WriteGather::empty() {
  length_ = 0;
  count_ = 0;
  writes_.clear();
}

std::optional<std::size_t> WriteGather::flush_on_signal() const {
  const auto count = *static_cast<const volatile std::size_t*>(&count_);
  const auto length = *static_cast<const volatile std::size_t*>(&length_);
  if (count == 0 || length == 0) {
    const auto failed = *static_cast<const volatile std::size_t*>(&failed_output_);
    if (failed == kNoFailedOutput) return std::nullopt;
    return failed;
  }
  const std::size_t written = write_at_from_handler(fd_, {bytes_.get(), length}, offset_);
  if (written == length) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    if (writes_[i].end > written) return writes_[i].marks.output.held;
  }
  return std::nullopt;
}

}  // namespace dirarad
