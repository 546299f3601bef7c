#include "convert/dos_door.h"

#include "convert/buffered_rumours.h"
#include "convert/call_sites.h"
#include "convert/driver.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/run.h"

namespace dirarad {

DosDoor::DosDoor(Run& run) : run_(run) {
  // A device of the device table is read through its own services.
  const auto input = run.channels.open.find(kInputChannel);
  batches_ = input != run.channels.open.end() && input->second.device_code == 0;
}

bool DosDoor::batches_allowed() const {
  return batches_ && console_takes_plain_lines(run_.console);
}

bool DosDoor::input_ended() {
  return end_of_file_test(run_, kInputChannel, site::kTestEndOfInput) != 0;
}

Channel& DosDoor::list_input() {
  return sequential_input_channel(run_, kInputChannel, site::kReadTagline);
}

void DosDoor::read_record(std::span<unsigned char> record) {
  record_read(run_, kInputChannel, record, site::kReadRumour);
}

void DosDoor::write_record(const TagRecord& record, const Echo& echo) {
  if (echo.plain) {
    write_console_line(run_, PlainText{echo.text, echo.line_end_follows});
  } else {
    write_console_line(run_, echo.text);
  }
  record_write(run_, kTagChannel, record, site::kWriteTagRecord);
}

// A host that makes one batch's writes one by one makes every later
// one's so: the rest of the run goes a tagline at a time.
bool DosDoor::convert_whole_lines(std::string& room) {
  if (!batches_allowed()) return false;
  const Batch batch = convert_buffered_lines(run_, *this, buffered_, room);
  note(batch);
  return batch == Batch::kConverted;
}

bool DosDoor::convert_whole_records() {
  if (!batches_allowed()) return false;
  const Batch batch = convert_buffered_rumours(run_, buffered_.batch);
  note(batch);
  return batch == Batch::kConverted;
}

}  // namespace dirarad
