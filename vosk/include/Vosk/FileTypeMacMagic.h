#pragma once
// A four-character Finder type code, in the usual big-endian character order (0x57415645 is
// "WAVE"); 0x3F3F3F3F ("????") stands for no particular type.
#include <cstdint>

namespace Orvo::Vosk {

using FileTypeMacMagic = uint32_t;

} // namespace Orvo::Vosk
