#include "convert/dos_door.h"

#include "convert/call_sites.h"
#include "convert/driver.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/run.h"

namespace dirarad {

DosDoor::DosDoor(Run& run) : run_(run), whole_lines_(input_holds_whole_lines(run)) {}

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

bool DosDoor::convert_whole_lines(std::string& room, ListLine& line) {
  return whole_lines_ && convert_buffered_lines(run_, *this, buffered_, room, line);
}

}  // namespace dirarad
