// Writes to one file gathered and made on the host in one large write, as
// DOS's own buffers did. A gathered write is answered in full at once; one
// that then does not reach the host whole is known by its tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dos/dos.h"
#include "platform/host/host_block.h"
#include "platform/terminal/host_output.h"

namespace dirarad {

class WriteGather {
 public:
  static constexpr std::size_t kCapacity = kHostBlock;
  static constexpr std::size_t kMostWrites = kCapacity / 64;

  // Where the program stood when a write was made: how far it had written
  // standard output (and drawn there), and how far it had read CON's input.
  struct Marks {
    HostOutput::Mark output;
    std::uint64_t input = 0;
  };

  // A gathered write that did not reach the host whole: what it comes to,
  // the extended error after it, and where the program stood when it was
  // made.
  struct Failure {
    LateWriteFailure failure;
    std::uint16_t extended_error = 0;
    Marks marks;
  };

  // The buffers, taken before the run writes: false when the host refuses
  // them. Without them, the first write takes them.
  bool take_buffers();

  bool holds() const { return count_ != 0; }
  std::uint16_t handle() const { return handle_; }

  // Whether writes at offset, size bytes in all, can join the held ones:
  // same handle, just after them, and room for them.
  bool can_take(std::uint16_t handle, std::uint64_t offset, std::size_t size,
                std::size_t writes = 1) const {
    if (!holds()) return size <= kCapacity && writes <= kMostWrites;
    return handle == handle_ && offset == offset_ + length_ && length_ + size <= kCapacity &&
           count_ + writes <= kMostWrites;
  }

  void take(std::uint16_t handle, int fd, std::uint64_t offset,
            std::span<const unsigned char> bytes, std::uint32_t tag, const Marks& marks);

  // Writes of record_length bytes each at offset, one after another, that
  // can_take has said can join the held ones: the i-th made with marks, but
  // its output held up to output_ends[i] bytes further on, and, when they
  // are given, its input read input_ends[i] bytes further on.
  void take_records(std::uint16_t handle, int fd, std::uint64_t offset,
                    std::span<const unsigned char> bytes, std::size_t record_length,
                    std::uint32_t tag, const Marks& marks,
                    std::span<const std::uint16_t> output_ends,
                    std::span<const std::uint32_t> input_ends = {});

  // Makes the held writes on the host and empties the gather. What the
  // host took stays in the file, as writing one write at a time would have
  // left it; the first write it did not take whole comes back. The writes
  // made one by one after a gathered write that the host took in part are
  // made with the signals that write out held bytes held back, so that no
  // handler makes any of them again or makes a later one first.
  std::optional<Failure> flush();
  // The failure that flush gave has been handed back: standard output no
  // longer holds what was written after it.
  void failure_handed_back() { failed_output_ = kNoFailedOutput; }

  // In a fatal signal's or a stop's handler: the held writes made on the
  // host again, as far as it takes them (the gather keeps them); the
  // standard output held at the first it did not take whole, if any, or,
  // until it is handed back, at the write that the last flush failed.
  std::optional<std::size_t> flush_on_signal() const;

 private:
  struct Write {
    std::size_t end = 0;  // where its bytes end in bytes_
    std::uint32_t tag = 0;
    Marks marks;
  };

  void empty();
  // The writes that follow go to fd at offset, when none is held.
  void begin(std::uint16_t handle, int fd, std::uint64_t offset);

  std::uint16_t handle_ = 0;
  int fd_ = -1;
  std::uint64_t offset_ = 0;  // the file offset of the first held byte
  // Fixed buffers, so that a signal's handler reads them as they stand:
  // writes_ is reserved once and never grows past it.
  std::unique_ptr<unsigned char[]> bytes_;
  std::vector<Write> writes_;
  std::size_t length_ = 0;
  std::size_t count_ = 0;
  static constexpr std::size_t kNoFailedOutput = static_cast<std::size_t>(-1);
  std::size_t failed_output_ = kNoFailedOutput;
};

}  // namespace dirarad
