#include "Vosk/StringCF.h"

#include <memory>

#include "Vosk/StringUtil.h"

namespace Orvo::Vosk {

namespace {
constexpr CFIndex kStackUnits = 65536;
}

StringCF::StringCF(CFStringRef s)
{
    CFIndex length = s ? CFStringGetLength(s) : 0;
    if (length <= 0)
        return;
    if (const UniChar* units = CFStringGetCharactersPtr(s)) {
        m_strText = StringUtil::fromUTF(units, static_cast<size_t>(length));
        return;
    }
    if (length <= kStackUnits) {
        UniChar buffer[kStackUnits];
        CFStringGetCharacters(s, CFRangeMake(0, length), buffer);
        m_strText = StringUtil::fromUTF(buffer, static_cast<size_t>(length));
    } else {
        std::unique_ptr<UniChar[]> buffer(new UniChar[static_cast<size_t>(length)]);
        CFStringGetCharacters(s, CFRangeMake(0, length), buffer.get());
        m_strText = StringUtil::fromUTF(buffer.get(), static_cast<size_t>(length));
    }
}

} // namespace Orvo::Vosk
