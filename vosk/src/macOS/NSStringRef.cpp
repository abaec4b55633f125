#include "Vosk/NSStringRef.h"

#include <Foundation/NSString.h>

#include <cstring>

#include "Vosk/UtfToUtf.h"

namespace Orvo::Vosk {

NSStringRef::~NSStringRef()
{
    if (m_pString)
        m_pString->release();
}

NSString* NSStringRef::str2NSString(const std::string& text, bool emptyIfNone)
{
    if (text.empty())
        return emptyIfNone ? NSString::alloc()->init() : nullptr;
    utf_to_utf_chseqref<unichar, char> units(text);
    return NSString::alloc()->initWithCharacters(units.data(), units.size());
}

NSString* NSStringRef::str2NSString(const char* text, bool emptyIfNone)
{
    return str2NSString(text ? std::string(text) : std::string(), emptyIfNone);
}

void NSStringRef::createWith(const char* text, bool emptyIfNone)
{
    assign(str2NSString(text, emptyIfNone), false);
}

void NSStringRef::createWith(const std::string& text, bool emptyIfNone)
{
    assign(str2NSString(text, emptyIfNone), false);
}

void NSStringRef::assign(NSString* s, bool retain)
{
    if (s == m_pString)
        return;
    if (m_pString)
        m_pString->release();
    m_pString = s;
    if (m_pString && retain)
        m_pString->retain();
}

} // namespace Orvo::Vosk
