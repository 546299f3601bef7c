/*
 * Passes DOS calls on to a wrapped implementation and logs what came of them. For a logged call,
 * begun() notes the host's failure count and starts the event, the wrapped call runs, and kept()
 * adds the result and files the event. Critical errors and late write failures are logged by
 * handlers wrapped around the caller's, so one raised during a call stands ahead of that call in
 * the log. The noted count is a single shared field, so begun() belongs directly before the call
 * it measures.
 */
#include "testing/recording_dos.h"

#include <algorithm>

namespace dirarad::testing {

namespace {

bool names_tag_file(std::string_view name) {
  // Whatever follows a NUL is cut off; without one, find gives npos and the whole name stays. Only
  // the end is compared, case and all, so a drive and directory in front do not matter.
  name = name.substr(0, name.find('\0'));
  return name.ends_with("VARO.TAG");
}

}  // namespace

DosEvent RecordingDos::begun(DosCallKind call, std::uint16_t handle, std::uint32_t count) {
  failures_at_call_ = host_failures_();
  DosEvent event;
  event.call = call;
  event.handle = handle;
  event.count = count;
  return event;
}

void RecordingDos::keep(DosEvent event) {
  // Compared with the count at the latest begun(), also for events that a handler keeps during a
  // call: 3 at the start and 4 now marks the event as a host failure.
  event.host_failed = host_failures_() > failures_at_call_;
  events.push_back(event);
}

DosResult RecordingDos::kept(DosEvent event, DosResult result) {
  event.result = result;
  // Asked for right after the failed call, before a later call can replace it.
  if (!result.ok()) event.extended = dos_.extended_error();
  keep(event);
  return result;
}

void RecordingDos::install_critical_error_handler(CriticalErrorHandler handler) {
  dos_.install_critical_error_handler([this, handler](const CriticalError& error) {
    DosEvent event;
    event.kind = DosEvent::Kind::kCritical;
    event.critical = error;
    event.extended = dos_.extended_error();
    // Kept before the caller's handler runs, so the event is in the log whatever that handler
    // does. The wrapper holds this, so the recorder must live as long as the handler may be
    // called.
    keep(event);
    handler(error);
  });
}

void RecordingDos::install_late_write_failure_handler(LateWriteFailureHandler handler) {
  dos_.install_late_write_failure_handler([this, handler](const LateWriteFailure& failure) {
    DosEvent event;
    event.kind = DosEvent::Kind::kLateFailure;
    event.handle = failure.handle;
    event.result = failure.result;
    event.extended = dos_.extended_error();
    if (failure.critical) {
      event.late_critical = true;
      event.critical = *failure.critical;
    }
    keep(event);
    handler(failure);
  });
}

DosResult RecordingDos::current_directory(std::uint8_t drive, std::string& path) {
  // The drive number travels in the event's handle field.
  const DosEvent event = begun(DosCallKind::kCurrentDirectory, drive);
  return kept(event, dos_.current_directory(drive, path));
}

DosResult RecordingDos::open(std::string_view name, std::uint8_t access) {
  DosEvent event = begun(DosCallKind::kOpen, 0);
  event.access = access;
  event.names_tag_file = names_tag_file(name);
  return kept(event, dos_.open(name, access));
}

DosResult RecordingDos::create(std::string_view name, std::uint16_t attributes) {
  DosEvent event = begun(DosCallKind::kCreate, 0);
  event.names_tag_file = names_tag_file(name);
  return kept(event, dos_.create(name, attributes));
}

DosResult RecordingDos::close(std::uint16_t handle) {
  const DosEvent event = begun(DosCallKind::kClose, handle);
  return kept(event, dos_.close(handle));
}

DosResult RecordingDos::read(std::uint16_t handle, std::span<unsigned char> into) {
  const DosEvent event = begun(DosCallKind::kRead, handle, static_cast<std::uint32_t>(into.size()));
  return kept(event, dos_.read(handle, into));
}

// Only a run of reads that failed is kept, as the read that failed.
ByteReads RecordingDos::read_bytes_until(std::uint16_t handle, std::span<unsigned char> into,
                                         std::span<const unsigned char> stop) {
  // Logged with a count of 1, as a read of a single byte, however large into is.
  const DosEvent event = begun(DosCallKind::kRead, handle, 1);
  const ByteReads reads = dos_.read_bytes_until(handle, into, stop);
  if (!reads.last.ok()) kept(event, reads.last);
  return reads;
}

// Handle 1's writes are the console's, whose results nobody looks at.
DosResult RecordingDos::write(std::uint16_t handle, std::span<const unsigned char> from,
                              std::uint32_t tag) {
  DosEvent event = begun(DosCallKind::kWrite, handle, static_cast<std::uint32_t>(from.size()));
  // Only as much as the event's fixed buffer holds is copied; count still gives the full length.
  std::copy_n(from.begin(), std::min(from.size(), event.bytes.size()), event.bytes.begin());
  const DosResult result = dos_.write(handle, from, tag);
  // The write's own event is dropped here, but a critical error raised during it has already been
  // logged by the handler.
  if (handle == 1) return result;
  return kept(event, result);
}

void RecordingDos::write_bytes(std::uint16_t handle, std::span<const unsigned char> bytes) {
  dos_.write_bytes(handle, bytes);
}

DosResult RecordingDos::seek(std::uint16_t handle, std::uint32_t offset) {
  // For a seek, count holds the offset.
  const DosEvent event = begun(DosCallKind::kSeek, handle, offset);
  return kept(event, dos_.seek(handle, offset));
}

bool RecordingDos::write_echoed_records(const EchoedRecords& lines) {
  // Begun once for the whole batch, so a host failure anywhere in it marks each of its events.
  const DosEvent begun_at =
      begun(DosCallKind::kWrite, lines.handle, static_cast<std::uint32_t>(lines.record_length));
  if (!dos_.write_echoed_records(lines)) return false;
  for (std::size_t i = 0; i < lines.echo_ends.size(); ++i) {
    DosEvent event = begun_at;
    const auto record = lines.records.subspan(i * lines.record_length, lines.record_length);
    std::copy_n(record.begin(), std::min(record.size(), event.bytes.size()), event.bytes.begin());
    // Each line is logged as a separate write that took its whole record, as if written one by
    // one.
    kept(event, DosResult{static_cast<std::uint16_t>(lines.record_length), 0});
  }
  return true;
}

DosResult RecordingDos::device_information(std::uint16_t handle) {
  const DosEvent event = begun(DosCallKind::kDeviceInformation, handle);
  return kept(event, dos_.device_information(handle));
}

DosResult RecordingDos::set_device_information(std::uint16_t handle, std::uint16_t info) {
  const DosEvent event = begun(DosCallKind::kSetDeviceInformation, handle);
  return kept(event, dos_.set_device_information(handle, info));
}

DosResult RecordingDos::handle_is_remote(std::uint16_t handle) {
  const DosEvent event = begun(DosCallKind::kHandleIsRemote, handle);
  return kept(event, dos_.handle_is_remote(handle));
}

void RecordingDos::direct_console_output(unsigned char byte) {
  // Set by the first byte only: with 5 events logged by then it stays 5, and events 0 to 4 are
  // those that came before the output.
  if (!report_at_) report_at_ = events.size();
  dos_.direct_console_output(byte);
}

}  // namespace dirarad::testing
