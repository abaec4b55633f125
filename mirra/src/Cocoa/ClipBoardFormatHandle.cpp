#include <Mirra/ClipBoardFormatHandle.h>

#include <CoreServices/UTType.h>

namespace Orvo::Mirra {

const char* const ClipBoardFormatHandle::s_StdTextFormat = "orvo.unicodetext";
const char* const ClipBoardFormatHandle::s_StdFileListFormat = "orvo.filelist";

ClipBoardFormatHandle::ClipBoardFormatHandle(const char* name)
{
    if (name == s_StdTextFormat)
        m_type = static_cast<CFStringRef>(CFRetain(kUTTypeUTF16PlainText));
    else if (name == s_StdFileListFormat)
        m_type = static_cast<CFStringRef>(CFRetain(kUTTypeFileURL));
    else
        m_type = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
}

ClipBoardFormatHandle::~ClipBoardFormatHandle()
{
    if (m_type)
        CFRelease(m_type);
}

} // namespace Orvo::Mirra
