#include "Vosk/CFString.h"

#include <string>

#include "Vosk/UtfToUtf.h"

namespace Orvo::Vosk {

CFString::CFString(const CharSequence& text, bool)
{
    utf_to_utf_chseqref<UniChar, char> units(text.str());
    m_string = CFStringCreateWithCharacters(nullptr, units.data(), static_cast<CFIndex>(units.size()));
}

CFString::~CFString()
{
    if (m_string)
        CFRelease(m_string);
}

} // namespace Orvo::Vosk
