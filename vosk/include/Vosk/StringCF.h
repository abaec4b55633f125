#pragma once
// StringCF: the UTF-8 text of a CFStringRef (lone surrogates dropped). Strings of up to 65 536
// UTF-16 units convert without a heap allocation for the units.
#include <CoreFoundation/CFString.h>

#include <string>

namespace Orvo::Vosk {

class StringCF {
public:
    // A null string gives the empty text.
    explicit StringCF(CFStringRef s);

    const std::string& str() const noexcept { return m_strText; }
    operator const std::string&() const noexcept { return m_strText; }

private:
    std::string m_strText;
};

} // namespace Orvo::Vosk
