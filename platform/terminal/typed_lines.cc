#include "platform/terminal/typed_lines.h"

#include <unistd.h>

#include "dos/control_bytes.h"
#include "platform/host/host_io.h"
#include "platform/host/signals.h"
#include "platform/terminal/terminal_query.h"

namespace dirarad {

namespace {

int key_of(cc_t key) { return key == _POSIX_VDISABLE ? -1 : key; }

// The terminal whose keys are taken, and its own modes.
int typed_fd = -1;
termios own_modes{};

}  // namespace

EditingKeys editing_keys_of(const termios& modes) {
  return {key_of(modes.c_cc[VERASE]), key_of(modes.c_cc[VKILL]), key_of(modes.c_cc[VEOF])};
}

LineEditor::Outcome LineEditor::key(unsigned char byte, TypedLineScreen& screen) {
  if (!utf8_) return typed(byte, true, screen);
  Outcome outcome = Outcome::kMore;
  for (const TypedByte& given : characters_typed_.take(byte)) {
    outcome = typed(given.byte, given.key, screen);
  }
  return outcome;
}

LineEditor::Outcome LineEditor::typed(unsigned char byte, bool typed_as_key,
                                      TypedLineScreen& screen) {
  if (typed_as_key && byte == keys_.end_of_file) {
    if (!line_.empty()) return Outcome::kMore;
    started_ = false;
    drawn_from_.clear();
    return Outcome::kEnd;
  }
  begin(screen);
  if (typed_as_key && (byte == kLineFeed || byte == kCarriageReturn)) {
    new_row(screen);
    screen.typed_cursor(cursor_);
    return Outcome::kLine;
  }
  if (typed_as_key && byte == keys_.erase) {
    if (!drawn_from_.empty()) take_back(drawn_from_.size() - 1, screen);
  } else if (typed_as_key && byte == keys_.kill) {
    take_back(0, screen);
  } else if (line_.size() >= kLongestTypedLine) {
    screen.ring();
  } else {
    store(byte, screen);
  }
  screen.typed_cursor(cursor_);
  return Outcome::kMore;
}

std::string LineEditor::take_line() {
  std::string line = std::move(line_);
  line += "\r\n";
  line_.clear();
  drawn_from_.clear();
  started_ = false;
  return line;
}

// A line begins where the screen cursor stands at its first key, after
// whatever was drawn since the last line.
void LineEditor::begin(TypedLineScreen& screen) {
  if (started_) return;
  started_ = true;
  geometry_ = screen.typed_geometry();
  cursor_ = screen.typed_start();
}

void LineEditor::store(unsigned char byte, TypedLineScreen& screen) {
  line_ += static_cast<char>(byte);
  drawn_from_.push_back(cursor_);
  if (byte != kTab) {
    put(byte, screen);
    return;
  }
  do {
    put(' ', screen);
  } while (cursor_.column % kTabStop != 0);
}

void LineEditor::put(unsigned char byte, TypedLineScreen& screen) {
  if (cursor_.column >= geometry_.width) new_row(screen);
  screen.glyph(cursor_.row, cursor_.column, byte);
  ++cursor_.column;
}

void LineEditor::new_row(TypedLineScreen& screen) {
  cursor_.column = 0;
  if (cursor_.row < geometry_.last_row) {
    ++cursor_.row;
    return;
  }
  screen.scroll_typed_rows();
  // What the line drew moved up with the rows; a row above the screen is
  // gone.
  for (TypedCursor& from : drawn_from_) --from.row;
}

void LineEditor::take_back(std::size_t index, TypedLineScreen& screen) {
  if (index >= drawn_from_.size()) return;
  const TypedCursor from = drawn_from_[index];
  for (TypedCursor at = from; at != cursor_;) {
    if (at.column >= geometry_.width) {
      at = {at.row + 1, 0};
      continue;
    }
    if (at.row >= 0) screen.glyph(at.row, at.column, ' ');
    ++at.column;
  }
  line_.erase(index);
  drawn_from_.erase(drawn_from_.begin() + static_cast<std::ptrdiff_t>(index), drawn_from_.end());
  cursor_ = from.row >= 0 ? from : TypedCursor{0, 0};
}

bool take_typed_keys(int fd) {
  if (typed_fd == fd) return true;
  give_back_typed_keys();
  // No mode is set from the background: the keys are taken once the
  // program is in the foreground, and where it cannot wait for that, the
  // terminal keeps its own line editing.
  termios own{};
  if (!stop_until_in_foreground(fd) || host::tcgetattr(fd, &own) != 0) return false;
  termios keys = own;
  if (const auto found = modes_before_query()) own = *found;
  // Ctrl-V and Ctrl-O are keys too. A signal key flushes nothing: Ctrl-C,
  // which the run ignores, must not lose the keys typed before it, nor a
  // stop those typed ahead.
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  keys.c_lflag |= ISIG | NOFLSH;
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  install_signal_exits();
  note_modes_changed(fd, own, keys);
  if (host::tcsetattr(fd, TCSANOW, &keys) != 0) {
    note_modes_given_back();
    return false;
  }
  own_modes = own;
  typed_fd = fd;
  return true;
}

void give_back_typed_keys() {
  if (typed_fd < 0) return;
  stop_until_in_foreground(typed_fd);
  host::tcsetattr(typed_fd, TCSANOW, &own_modes);
  note_modes_given_back();
  typed_fd = -1;
}

EditingKeys typed_editing_keys() { return editing_keys_of(own_modes); }

}  // namespace dirarad
