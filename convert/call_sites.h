// The converter's call sites, each with the offset that a run-time error
// report prints for it. The offsets are fixed: a report names the same
// place in every build and every release, however the code around it
// moves, so give a new call site a number of its own and never renumber
// one.
#pragma once

#include "services/call_site.h"

namespace dirarad::site {

// The run driver, in its order.
inline constexpr CallSite kEndAfterUsage{0x0062};
inline constexpr CallSite kOpenRumoursFile{0x00A4};
inline constexpr CallSite kOpenTaglineList{0x00C1};
inline constexpr CallSite kCreateTagFile{0x00E0};
inline constexpr CallSite kCloseNewTagFile{0x00EB};
inline constexpr CallSite kOpenTagFile{0x010A};
inline constexpr CallSite kTestEndOfInput{0x011C};
inline constexpr CallSite kCloseInput{0x0175};
inline constexpr CallSite kCloseTagFile{0x0180};
inline constexpr CallSite kEndTheRun{0x0186};

// The tagline list reader: the line's read, and the joins of its bytes.
inline constexpr CallSite kReadTagline{0x0213};
inline constexpr CallSite kJoinByte{0x0290};
inline constexpr CallSite kJoinBytes{0x02C5};
inline constexpr CallSite kFinishLine{0x02E8};

// The rumours file reader.
inline constexpr CallSite kReadRumour{0x0348};

// The record writer.
inline constexpr CallSite kWriteTagRecord{0x03D1};

}  // namespace dirarad::site
