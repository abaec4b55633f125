#pragma once
// Bounded UTF-8 stepping for measuring and drawing: never reads at or past the end it is given.
#include <boost/locale/utf.hpp>

namespace Orvo::Mirra::DETAIL {

// The code point at p, with p moved past it. A byte that begins no complete, valid sequence
// before `end` counts as U+FFFD and moves p by one byte. p must be below end.
inline char32_t nextCodePoint(const char*& p, const char* end)
{
    const char* start = p;
    const boost::locale::utf::code_point cp = boost::locale::utf::utf_traits<char>::decode(p, end);
    if (cp == boost::locale::utf::illegal || cp == boost::locale::utf::incomplete) {
        p = start + 1;
        return U'\uFFFD';
    }
    return static_cast<char32_t>(cp);
}

// An advance in 26.6 fixed point as whole pixels, rounded to the nearest with halves to even.
inline int roundAdvance(int advance)
{
    const int whole = advance >> 6; // floor
    const int fraction = advance & 63;
    if (fraction > 32 || (fraction == 32 && (whole & 1)))
        return whole + 1;
    return whole;
}

} // namespace Orvo::Mirra::DETAIL
