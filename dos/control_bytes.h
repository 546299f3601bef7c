// The bytes that DOS's console and text files give a meaning of their own,
// and the console's tab stops.
#pragma once

namespace dirarad {

inline constexpr unsigned char kBell = 7;
inline constexpr unsigned char kBackspace = 8;
inline constexpr unsigned char kTab = 9;
inline constexpr unsigned char kLineFeed = 10;
inline constexpr unsigned char kFormFeed = 12;
inline constexpr unsigned char kCarriageReturn = 13;
inline constexpr unsigned char kCtrlZ = 26;  // the end of a text file's data
inline constexpr int kTabStop = 8;           // a tab moves to the next multiple of 8

}  // namespace dirarad
