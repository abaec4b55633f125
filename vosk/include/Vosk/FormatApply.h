#pragma once
// Applies arguments to a boost.format format.
#include <string>

#include <boost/format.hpp>

namespace Orvo::Vosk::DETAIL {

template <class Ch> struct FormatApply {
    // The text of a copy of `format` fed with the arguments in order; boost.format's exceptions
    // (too few or too many arguments, a malformed format) pass through.
    template <class... A> static std::basic_string<Ch> apply(boost::basic_format<Ch> format, const A&... args)
    {
        (format % ... % args);
        return format.str();
    }
};

} // namespace Orvo::Vosk::DETAIL
