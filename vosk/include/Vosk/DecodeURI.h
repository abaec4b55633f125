#pragma once
// Percent-decoding of URI text.
#include <string>

namespace Orvo::Vosk::util {

// `s` with each "%" and two hexadecimal digits replaced by that byte and each "+" by a space. A "%"
// without two hexadecimal digits after it gives the empty text (and a warning in the trace group
// "decodeURI"). Reads only within `s`.
std::string decodeURI(const std::string& s);

} // namespace Orvo::Vosk::util
