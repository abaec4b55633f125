#pragma once
// Number parsing from text with a standard input stream.
#include <cstddef>
#include <string>

namespace Orvo::Vosk::DETAIL {

// Reads a number of type T from `text`, beginning at byte `start`, in hexadecimal when `hex` is set
// (leading white space is skipped). A text with any byte outside 1..127 reads nothing. `out` is 0
// unless a number was read; `*ok` (when `ok` is not null) says whether one was. `consumed` is npos
// on failure, the length of the text when the number ends it, else the offset after the number.
template <class T>
void LexicalCastHelper(const std::string& text, T& out, bool* ok, size_t& consumed, size_t start, bool hex);
template <>
void LexicalCastHelper<unsigned>(const std::string& text, unsigned& out, bool* ok, size_t& consumed,
                                 size_t start, bool hex);

} // namespace Orvo::Vosk::DETAIL
