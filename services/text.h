// services/text.h: the tool's text type.
//
// A text is a byte string of 0 to 32767 bytes in code page 437, with its
// length and no terminator; any byte value may occur. std::string is used as
// is: it is a value, compares by length and bytes, and carries its length.
#pragma once

#include <cstddef>
#include <string>

namespace services {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32767;

}  // namespace services
