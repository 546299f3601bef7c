#include "linux_mode/tag_list_run.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "convert/tag_record.h"
#include "dos/dos_name_rules.h"
#include "linux_mode/host_failure.h"
#include "linux_mode/input_file.h"
#include "linux_mode/input_is_output.h"
#include "linux_mode/replaced_output.h"
#include "linux_mode/start_descriptors.h"
#include "linux_mode/tag_list.h"
#include "platform/charset/character_set.h"
#include "platform/charset/charset_conversion.h"
#include "platform/charset/shown_name.h"
#include "platform/host/host_io.h"
#include "platform/host/signals.h"

namespace dirarad {

namespace {

constexpr int kFailed = 1;
constexpr std::size_t kBlock = 64 * 1024;

// The set the list is written in, as --encoding names it.
struct ListSet {
  ListForm form = ListForm::kUtf8;
  std::string name;  // as given, for the warnings of another set
  std::optional<Cp437InSet> in_set;
};

ListSet list_set_of(const std::optional<std::string>& encoding) {
  ListSet set;
  if (!encoding || equal_when_upper_cased(*encoding, "utf-8") ||
      equal_when_upper_cased(*encoding, "utf8")) {
    return set;
  }
  set.name = *encoding;
  if (equal_when_upper_cased(set.name, "cp437") || equal_when_upper_cased(set.name, "ibm437")) {
    set.form = ListForm::kCp437;
    return set;
  }
  set.form = ListForm::kOtherSet;
  set.in_set = cp437_in_set(set.name);
  return set;
}

// Where the list goes: standard output, written as it is made, or a file
// replaced as the Linux mode replaces its tag file, once every tag file
// has been listed.
class ListOutput {
 public:
  explicit ListOutput(const std::optional<std::string>& name) : buffer_(kBlock + kLongestListLine) {
    if (name) {
      replaced_.emplace(*name);
    } else if (!open_at_start(STDOUT_FILENO)) {
      // Held on the null device, it would take the list unseen.
      throw HostFailure{"write error", EBADF};
    }
  }

  bool replaced() const { return replaced_.has_value(); }
  bool is_terminal() const {
    return replaced_ ? replaced_->is_terminal() : host::is_terminal(STDOUT_FILENO);
  }

  // Room for one line, and where the line written there ends.
  unsigned char* room() { return buffer_.data() + used_; }
  void wrote(const unsigned char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
    if (used_ >= kBlock) flush();
  }

  void finish() {
    flush();
    if (replaced_) replaced_->commit();
  }

  // After a failure: standard output keeps the lines made before it, as
  // far as it takes them.
  void keep_what_is_made() {
    if (replaced_ || used_ == 0) return;
    (void)host::write_all(STDOUT_FILENO, {buffer_.data(), used_});
    used_ = 0;
  }

 private:
  void flush() {
    const std::span<const unsigned char> held{buffer_.data(), used_};
    used_ = 0;
    if (replaced_) return replaced_->write(held);
    const host::Transfer done = host::write_all(STDOUT_FILENO, held);
    if (done.count == held.size()) return;
    const int error = done.error != 0 ? done.error : ENOSPC;
    if (error == EPIPE) throw ClosedPipe{};
    // Standard output has no name the user gave: said as other tools say it.
    throw HostFailure{"write error", error};
  }

  std::optional<ReplacedOutput> replaced_;
  std::vector<unsigned char> buffer_;
  std::size_t used_ = 0;
};

// The warnings, "dirarad: FILE:RECORD: ...", and the run's last lines.
class ListMessages {
 public:
  ListMessages(bool quiet, const ListSet& set) : utf8_(character_set_is_utf8()), quiet_(quiet) {
    if (set.form == ListForm::kOtherSet) set_shown_ = shown_name(set.name, utf8_);
  }

  void begin_file(std::string_view name) { file_ = shown(name); }

  void faults(std::uint64_t record, const LineFaults& faults) {
    if (quiet_) return;
    if (faults.cannot_stand >= 0) {
      at(record);
      lines_.add("byte ");
      lines_.add(static_cast<std::uint64_t>(faults.cannot_stand));
      lines_.add(" cannot stand in a list line");
      lines_.end_line();
    }
    if (faults.lacking) {
      at(record);
      lines_.add("a character became '?': ");
      lines_.add(set_shown_);
      lines_.add(" has no spelling of it");
      lines_.end_line();
    }
  }

  void short_record(std::size_t bytes) {
    if (quiet_) return;
    lines_.add("dirarad: ");
    lines_.add(file_);
    lines_.add(": last record has ");
    lines_.add(bytes);
    lines_.add(" bytes, not ");
    lines_.add(kTagRecordLength);
    lines_.end_line();
  }

  // A line that is not a warning: -q leaves it.
  void last(std::string_view line) {
    lines_.add(line);
    lines_.flush();
  }

  std::string shown(std::string_view name) const { return shown_name(name, utf8_); }
  const std::string& file() const { return file_; }
  bool utf8() const { return utf8_; }

 private:
  void at(std::uint64_t record) {
    lines_.add("dirarad: ");
    lines_.add(file_);
    lines_.add(":");
    lines_.add(record);
    lines_.add(": ");
  }

  bool utf8_;
  bool quiet_;
  std::string set_shown_;
  std::string file_;  // the file being listed, as it is shown
  StandardErrorLines lines_;
};

// A tag file that is not a whole number of records, refused when the list
// replaces a file.
struct NotATagFile {
  std::uint64_t bytes = 0;
};

// Lists one tag file to its physical end; answers its records.
std::uint64_t list_file(const std::string& name, const TagList& list, ListOutput& out,
                        ListMessages& messages) {
  InputFile in(name);
  messages.begin_file(name);
  std::vector<unsigned char> block(kTagRecordLength + kBlock);
  std::size_t held = 0;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  const auto list_record = [&](std::span<const unsigned char> record) {
    LineFaults faults;
    out.wrote(list.write_line(record, out.room(), faults));
    ++records;
    messages.faults(records, faults);
  };
  // A record that a read cuts is carried to the front of the block and
  // made whole by the next.
  for (;;) {
    const std::size_t n = in.read({block.data() + held, kBlock});
    if (n == 0) break;
    bytes += n;
    held += n;
    std::size_t at = 0;
    for (; held - at >= kTagRecordLength; at += kTagRecordLength) {
      list_record({block.data() + at, kTagRecordLength});
    }
    std::memmove(block.data(), block.data() + at, held - at);
    held -= at;
  }
  if (held == 0) return records;
  // A tagline list given by mistake must not replace a good file with
  // its pieces; on standard output its pieces are only looked at.
  if (out.replaced()) throw NotATagFile{bytes};
  list_record({block.data(), held});
  messages.short_record(held);
  return records;
}

int list_tag_files(const LinuxOptions& options, const ListSet& set,
                   int (*refused)(std::string_view wrong), ListMessages& messages) {
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back(default_output_name());
  // An output that is a tag file would list its own lines on and on, or
  // replace the file with its list.
  const std::string output_name = options.output.value_or(std::string(kStandardOutputName));
  if (const auto same = input_that_is_output(files, output_name)) {
    messages.last("dirarad: " + messages.shown(*same) + ": input file is output file\n");
    return kFailed;
  }
  std::optional<ListOutput> made;
  try {
    ListOutput& out = made.emplace(options.output);
    const bool terminal = out.is_terminal();
    ListForm form = set.form;
    if (terminal) {
      if (form == ListForm::kCp437 || form == ListForm::kOtherSet) {
        return refused("a list in '" + messages.shown(set.name) + "' is not for a terminal");
      }
      form = messages.utf8() ? ListForm::kTerminal : ListForm::kTerminalAscii;
    }
    const TagList list(form, set.in_set ? &*set.in_set : nullptr);
    std::string verbose;
    for (const std::string& file : files) {
      try {
        const std::uint64_t records = list_file(file, list, out, messages);
        const std::string from =
            file == kStandardInputName ? "standard input" : messages.shown(file);
        verbose += "dirarad: " + std::to_string(records) + " records listed from " + from + "\n";
      } catch (const NotATagFile& not_a_tag_file) {
        messages.last("dirarad: " + messages.file() + ": not a tag file (" +
                      std::to_string(not_a_tag_file.bytes) + " bytes, not a multiple of " +
                      std::to_string(kTagRecordLength) + ")\n");
        return kFailed;
      }
    }
    out.finish();
    if (options.verbose) messages.last(verbose);
    return 0;
  } catch (const HostFailure& failure) {
    if (made) made->keep_what_is_made();
    messages.last(host_failure_line(failure, messages.utf8()));
  } catch (const ClosedPipe&) {
  }
  return kFailed;
}

}  // namespace

int run_tag_list(const LinuxOptions& options, int (*refused)(std::string_view wrong)) {
  const ListSet set = list_set_of(options.encoding);
  if (set.in_set && !set.in_set->refused.empty()) {
    return refused("character set '" + shown_name(set.name, character_set_is_utf8()) +
                   "' refused: " + set.in_set->refused);
  }
  take_linux_mode_signals();
  ListMessages messages(options.quiet, set);
  if (set.in_set && set.in_set->error != 0) {
    messages.last(host_failure_line({"character conversion", set.in_set->error}, messages.utf8()));
    return kFailed;
  }
  try {
    return list_tag_files(options, set, refused, messages);
  } catch (const std::bad_alloc&) {
    messages.last("dirarad: memory exhausted\n");
    return kFailed;
  }
}

}  // namespace dirarad
