// What the fault loops share, over the fake DOS and over the Linux layer:
// the inputs they convert, and the rules that read a run's DOS failures as
// the services met them: which failure ended the run, the run-time error
// number it ends with, and the records written before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/recording_dos.h"

namespace dirarad::testing {

inline constexpr std::string_view kOldTagFile = "the tag file as it was before the run";

// Twenty taglines, some too long, and a last one long enough to take the
// list past one block.
std::string fault_loop_tagline_list(std::string_view line_end = "\r\n");
// Twenty rumours records, some with colour codes, some too long.
std::string fault_loop_rumours_file();

bool is_short_write(const DosEvent& e);
// A call that failed or wrote less than asked, a critical error, or a late
// write failure.
bool is_failure(const DosEvent& e);
std::string describe(const DosEvent& e);

// How the run reads its input.
struct LoopInput {
  bool rumours = false;
  bool through_con = false;
};

class DosFailures {
 public:
  // The events of a run, the first events_before_report of them before its
  // report.
  DosFailures(LoopInput input, const std::vector<DosEvent>& events,
              std::size_t events_before_report);

  // The failure that the run ended with.
  std::optional<std::size_t> effective() const { return effective_; }

  // The number the run-time error rules give for it.
  std::uint8_t number() const;

  // The records written in full before the failure, as the run made them.
  std::string records_before() const;

  bool tag_file_created() const { return created_tag_file_; }
  bool tag_file_cut() const { return cut_; }

 private:
  enum class Mode { kSequential, kOutput, kRecordMode };

  // The tag file is opened for output (access 1, and the create) until
  // its record-mode open begins (access 2 first).
  Mode mode_of(const DosEvent& e, std::size_t at) const;
  // Whether the same file was created in the same channel open.
  bool after_create(const DosEvent& e, std::size_t at) const;
  std::uint8_t open_number(const DosEvent& e, std::size_t at) const;
  // Failures the services overcome.
  bool absorbed(std::size_t at) const;
  // Which handle is which, as the opens give them.
  void note_handles(const DosEvent& e, std::size_t at);
  // The handle of the tag file's record-mode channel, as it stands at an
  // event.
  std::optional<std::uint16_t> tag_record_handle_at(std::size_t at) const;

  LoopInput input_;
  const std::vector<DosEvent>& events_;
  std::size_t events_before_report_;
  std::optional<std::size_t> effective_;
  std::optional<std::uint16_t> con_handle_;
  std::optional<std::uint16_t> tag_output_handle_;
  bool created_tag_file_ = false;
  bool cut_ = false;
};

}  // namespace dirarad::testing
