// The tagline lists' character set, as --encoding names it: the
// conversions to code page 437 that the run needs, opened before any input
// is read, or why the set is refused.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/charset/charset_conversion.h"

namespace dirarad {

// A list's character set; a file read under auto has it until its own is
// decided.
enum class ListEncoding {
  kAuto,   // code page 437 until the first line with a byte above 127; UTF-8
           // from there when that line is well-formed UTF-8
  kCp437,  // the bytes as they are
  kUtf8,
  kOther,  // another set, through the conversion given
};

// What a list's text is converted with: UTF-8's conversion for auto and
// utf-8, the set's own for another.
struct ListConversions {
  ListEncoding encoding = ListEncoding::kAuto;
  Cp437Conversion* utf8 = nullptr;
  Cp437Conversion* other = nullptr;
};

// The conversions that a set named on the command line takes.
struct Conversions {
  ListEncoding encoding = ListEncoding::kAuto;
  std::unique_ptr<Cp437Conversion> utf8;
  std::unique_ptr<Cp437Conversion> other;
  // Why the set is refused; empty when it is not.
  std::string refused;
  // The errno of a conversion that the host could not open; 0 when it
  // could.
  int error = 0;

  ListConversions for_lists() const { return {encoding, utf8.get(), other.get()}; }
};

// The set that name gives (auto when none), its letters in either case.
Conversions conversions_for(const std::optional<std::string>& name);

}  // namespace dirarad
