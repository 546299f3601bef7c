// Which entry of a host directory a part of a DOS name names, told from
// the names of the entries alone, as DOS met long names on disks that hold
// them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dirarad {

// The entry that part (a part DOS could be given: upper-cased, shaped,
// without a final ".") names among the entries whose names next_name
// gives, one a call in any order and then nothing ("." and ".." left out).
// The first of these steps that finds an entry holds, and where several
// match at one step the first in byte order wins:
//  1. an entry equal to the part once both are upper-cased;
//  2. an entry without a "." that DOS would shape to the part: Documents
//     is DOCUMENT.S;
//  3. an entry whose short alias the part is: longtaglines.txt is
//     LONGTA~1.TXT. An entry that is no name DOS could be given (too
//     long, more than one ".", a space, a refused character or a
//     wildcard) has one: the first six characters of its base (before its
//     last ".") that a DOS name may hold, upper-cased, spaces and dots
//     left out; "~" and a number; and "." and the first three such
//     characters of its extension when it has some. Among the entries of
//     one stem and extension the numbers go 1, 2, 3 ... in the byte order
//     of their names; one of more digits takes room from the stem
//     (LONGT~10.TXT).
// Nothing when no entry matches.
std::optional<std::string> matching_entry(
    std::string_view part, const std::function<std::optional<std::string_view>()>& next_name);

}  // namespace dirarad
