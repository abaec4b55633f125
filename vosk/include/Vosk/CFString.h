#pragma once
// CFString: owns a CFStringRef made from UTF-8 text (invalid sequences dropped). Not copyable.
#include <CoreFoundation/CFString.h>

#include <Vosk/CharSequence.h>

namespace Orvo::Vosk {

class CFString {
public:
    // The second argument is kept for callers; it has no effect.
    explicit CFString(const CharSequence& text, bool = false);
    ~CFString();
    CFString(const CFString&) = delete;
    CFString& operator=(const CFString&) = delete;

    // Null only when the string could not be made; owned by this object.
    CFStringRef get() const noexcept { return m_string; }
    operator CFStringRef() const noexcept { return m_string; }

private:
    CFStringRef m_string;
};

} // namespace Orvo::Vosk
