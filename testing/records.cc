#include "testing/records.h"

#include <stdexcept>

#include "convert/driver.h"

namespace dirarad::testing {

namespace {

constexpr std::size_t kTagRecordSize = 65;
constexpr std::size_t kRumoursRecordSize = 256;

}  // namespace

std::string tag_record(std::string_view text) {
  if (text.size() > kTagRecordSize) throw std::length_error("a tag record holds 65 bytes");
  std::string record(text);
  record.resize(kTagRecordSize, ' ');
  return record;
}

std::string rumours_record(std::string_view text, std::optional<std::uint8_t> length) {
  if (text.size() >= kRumoursRecordSize) {
    throw std::length_error("a rumours record holds 255 bytes of text");
  }
  std::string record(kRumoursRecordSize, '\0');
  record[0] = static_cast<char>(length.value_or(static_cast<std::uint8_t>(text.size())));
  record.replace(1, text.size(), text);
  return record;
}

std::string usage_screen_text() {
  std::string screen;
  for (const std::string_view line : kUsageScreen) {
    screen += line;
    screen += "\r\n";
  }
  return screen;
}

}  // namespace dirarad::testing
