/*
 * Works out from a recorded list of DOS events what a run should have ended with: the failure that
 * took effect, its run-time error number and the tag records written before it. The DosFailures
 * constructor walks the events up to the report once, noting handles and choosing the effective
 * failure; number() and records_before() then build on that choice. The mode a file was opened in
 * is not recorded, so mode_of() infers it from earlier opens, and the error numbers depend on it.
 * Two further functions build the input files for the loop.
 */
#include "testing/fault_loop.h"

#include "testing/records.h"

namespace dirarad::testing {

namespace {

constexpr std::size_t kRecordLength = 65;

std::uint8_t access_denied(std::uint16_t extended) {
  return extended == dos_error::kSharingViolation || extended == dos_error::kLockViolation ? 70
                                                                                           : 75;
}

// A sharing or lock violation in the extended error outranks the critical code. Otherwise the code
// decides, in two cases together with the device flag: a drive not ready gives 71, but 24 on a
// character device.
std::uint8_t critical_number(const CriticalError& c, std::uint16_t extended) {
  if (extended == dos_error::kSharingViolation || extended == dos_error::kLockViolation) return 70;
  switch (c.code) {
    case critical_code::kWriteProtected:
      return 70;
    case critical_code::kUnknownUnit:
      return 68;
    case critical_code::kOutOfPaper:
      return 27;
    case critical_code::kWriteFault:
      return 25;
    case critical_code::kDriveNotReady:
      return c.on_character_device ? 24 : 71;
    case critical_code::kUnknownMedia:
      return c.on_character_device ? 57 : 72;
    default:
      return 57;
  }
}

bool is_call(const DosEvent& e, DosCallKind call) {
  return e.kind == DosEvent::Kind::kCall && e.call == call;
}

}  // namespace

std::string fault_loop_tagline_list(std::string_view line_end) {
  std::string list;
  for (int i = 1; i <= 20; ++i) {
    list += i % 7 == 0 ? std::string(70, 'L') : "  tag " + std::to_string(i);
    list += line_end;
  }
  return list + std::string(300, 'z') + std::string(line_end);
}

// Records 6, 12 and 18 carry 67 letters after their three-character prefix; the others take the
// last digit of their number into the prefix, so record 10 is "|00rumour 10".
std::string fault_loop_rumours_file() {
  std::string file;
  for (int i = 1; i <= 20; ++i) {
    file +=
        rumours_record(i % 6 == 0 ? "|04" + std::string(67, 'R')
                                  : "|0" + std::to_string(i % 10) + "rumour " + std::to_string(i));
  }
  return file;
}

// DOS reports a short write as a success with a smaller count, for example 40 taken of 65 asked,
// so ok() alone would miss it. A write of no bytes is not short.
bool is_short_write(const DosEvent& e) {
  return is_call(e, DosCallKind::kWrite) && e.count > 0 && e.result.ok() &&
         e.result.value < e.count;
}

bool is_failure(const DosEvent& e) {
  return e.kind != DosEvent::Kind::kCall || !e.result.ok() || is_short_write(e);
}

std::string describe(const DosEvent& e) {
  switch (e.kind) {
    case DosEvent::Kind::kCritical:
      return "critical error " + std::to_string(e.critical.code) +
             (e.critical.on_character_device ? " on a device" : "");
    case DosEvent::Kind::kLateFailure:
      return "late failure of a write to handle " + std::to_string(e.handle);
    case DosEvent::Kind::kCall:
      break;
  }
  return std::string(to_string(e.call)) + " handle " + std::to_string(e.handle) + " count " +
         std::to_string(e.count) + (e.names_tag_file ? " of the tag file" : "") + ": error " +
         std::to_string(e.result.error) + " value " + std::to_string(e.result.value);
}

// The first failure that is not absorbed takes effect, but a late failure replaces whatever was
// chosen before it. With a failed write at event 4, a late failure at 9 and another failed write
// at 12, the choice is 9. Events from events_before_report on are not considered.
DosFailures::DosFailures(LoopInput input, const std::vector<DosEvent>& events,
                         std::size_t events_before_report)
    : input_(input), events_(events), events_before_report_(events_before_report) {
  for (std::size_t i = 0; i < events_before_report_; ++i) {
    const DosEvent& e = events_[i];
    note_handles(e, i);
    if (!is_failure(e) || absorbed(i)) continue;
    if (!effective_ || e.kind == DosEvent::Kind::kLateFailure) effective_ = i;
  }
}

// Must be called only when a failure took effect, since effective_ is dereferenced unchecked.
std::uint8_t DosFailures::number() const {
  const DosEvent& e = events_[*effective_];
  switch (e.kind) {
    case DosEvent::Kind::kCritical:
      return critical_number(e.critical, e.extended);
    case DosEvent::Kind::kLateFailure:
      if (e.late_critical) return critical_number(e.critical, e.extended);
      // A late failure whose result is a success is a write that fell short, hence the same 61 as
      // a short write below.
      return e.result.ok() ? 61 : access_denied(e.extended);
    case DosEvent::Kind::kCall:
      break;
  }
  const bool device = con_handle_ && e.handle == *con_handle_;
  switch (e.call) {
    case DosCallKind::kCurrentDirectory:
      return 68;
    case DosCallKind::kSetDeviceInformation:
      return 57;
    case DosCallKind::kSeek:
      return 63;
    case DosCallKind::kOpen:
      return open_number(e, *effective_);
    case DosCallKind::kCreate:
      // Access denied is settled by the extended error alone; the mode matters only for the errors
      // left after file not found.
      if (e.result.error == dos_error::kAccessDenied) {
        return e.extended == dos_error::kCannotMakeDirectoryEntry ? 67 : 75;
      }
      if (e.result.error == dos_error::kFileNotFound) return 53;
      return mode_of(e, *effective_) == Mode::kOutput ? 67 : 75;
    default:
      if (device) return 57;
      return is_short_write(e) ? 61 : access_denied(e.extended);
  }
}

// Stops just before the effective failure, or at the report if there was none. Only whole 65-byte
// writes that DOS took in full count, and only on the handle that held the tag file in record mode
// at that moment.
std::string DosFailures::records_before() const {
  std::string records;
  const std::size_t end = effective_ ? *effective_ : events_before_report_;
  for (std::size_t i = 0; i < end; ++i) {
    const DosEvent& e = events_[i];
    if (is_call(e, DosCallKind::kWrite) && tag_record_handle_at(i) &&
        e.handle == *tag_record_handle_at(i) && e.count == kRecordLength && e.result.ok() &&
        e.result.value == kRecordLength) {
      records.append(reinterpret_cast<const char*>(e.bytes.data()), kRecordLength);
    }
  }
  return records;
}

// A tag file counts as open for output until the first attempt to open it for reading and writing,
// and as in record mode from then on. The attempt itself is included, and it need not succeed.
// Other files take their mode from the input.
DosFailures::Mode DosFailures::mode_of(const DosEvent& e, std::size_t at) const {
  if (!e.names_tag_file) return input_.rumours ? Mode::kRecordMode : Mode::kSequential;
  for (std::size_t i = 0; i <= at; ++i) {
    const DosEvent& other = events_[i];
    if (is_call(other, DosCallKind::kOpen) && other.names_tag_file &&
        other.access == access::kReadWrite) {
      return Mode::kRecordMode;
    }
  }
  return Mode::kOutput;
}

// The create must have succeeded, on the same kind of file and in the same mode. The mode is taken
// as of the create, so one made for output does not count for a later open in record mode.
bool DosFailures::after_create(const DosEvent& e, std::size_t at) const {
  const Mode mode = mode_of(e, at);
  for (std::size_t i = 0; i < at; ++i) {
    const DosEvent& other = events_[i];
    if (is_call(other, DosCallKind::kCreate) && other.result.ok() &&
        other.names_tag_file == e.names_tag_file && mode_of(other, i) == mode) {
      return true;
    }
  }
  return false;
}

// A path not found gives 76 on a first open, but after a successful create it gives the mode's own
// number: 53 sequential, 67 output, 75 record mode.
std::uint8_t DosFailures::open_number(const DosEvent& e, std::size_t at) const {
  const Mode mode = mode_of(e, at);
  const std::uint8_t other_code = mode == Mode::kSequential ? 53 : mode == Mode::kOutput ? 67 : 75;
  switch (e.result.error) {
    case dos_error::kPathNotFound:
      return after_create(e, at) ? other_code : 76;
    case dos_error::kFileNotFound:
      return 53;
    case dos_error::kAccessDenied:
      return access_denied(e.extended);
    default:
      return other_code;
  }
}

// A file not found by an open for output or in record mode, which creates
// it (unless it has just been created); a refused access in record mode
// that the next step of the ladder tries again; the close of a file just
// created, which is not looked at; and a refused device query, after which
// the handle counts as a file.
bool DosFailures::absorbed(std::size_t at) const {
  const DosEvent& e = events_[at];
  if (e.kind != DosEvent::Kind::kCall) return false;
  if (e.call == DosCallKind::kOpen && e.result.error == dos_error::kFileNotFound &&
      mode_of(e, at) != Mode::kSequential && !after_create(e, at)) {
    return true;
  }
  // Read access is the last step of the ladder, so a refusal there is not absorbed.
  if (e.call == DosCallKind::kOpen && e.result.error == dos_error::kAccessDenied &&
      e.access != access::kRead && mode_of(e, at) == Mode::kRecordMode) {
    return true;
  }
  if (e.call == DosCallKind::kDeviceInformation) return true;
  // The close must directly follow its successful create in the list; with any event between them
  // its failure counts.
  return e.call == DosCallKind::kClose && at > 0 &&
         is_call(events_[at - 1], DosCallKind::kCreate) && events_[at - 1].result.ok();
}

// Runs for failed and successful events alike, before the choice of failure, so the handles stay
// up to date to the end of the walk.
void DosFailures::note_handles(const DosEvent& e, std::size_t at) {
  if (e.kind != DosEvent::Kind::kCall) return;
  if (e.call == DosCallKind::kCreate && e.names_tag_file && e.result.ok()) created_tag_file_ = true;
  if (e.call == DosCallKind::kOpen && e.result.ok()) {
    if (!e.names_tag_file && input_.through_con) con_handle_ = e.result.value;
    if (e.names_tag_file && mode_of(e, at) == Mode::kOutput) tag_output_handle_ = e.result.value;
  }
  // In DOS a write of no bytes cuts the file at the current position, so one that succeeds on the
  // output handle marks the tag file as cut.
  if (e.call == DosCallKind::kWrite && e.count == 0 && e.result.ok() && tag_output_handle_ &&
      e.handle == *tag_output_handle_) {
    cut_ = true;
  }
}

// A failed open for reading and writing still starts record mode, so the handle may come from a
// later step: if that open is refused and the next one returns 5, the answer is 5. Handles from
// earlier opens for output are passed over.
std::optional<std::uint16_t> DosFailures::tag_record_handle_at(std::size_t at) const {
  std::optional<std::uint16_t> handle;
  bool record_mode = false;
  for (std::size_t i = 0; i <= at; ++i) {
    const DosEvent& e = events_[i];
    if (!is_call(e, DosCallKind::kOpen) || !e.names_tag_file) continue;
    if (e.access == access::kReadWrite) record_mode = true;
    if (record_mode && e.result.ok()) handle = e.result.value;
  }
  return handle;
}

}  // namespace dirarad::testing
