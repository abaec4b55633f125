#pragma once
// ClipBoardFormatHandle: the pasteboard flavour type of a clipboard format, a uniform type
// identifier. Made from a name: the constants s_StdTextFormat and s_StdFileListFormat themselves
// (their addresses, not their texts) give the system's UTF-16 plain-text and file-URL types; any
// other name becomes a type of its own spelled as the name (ASCII). Handles are statics of their
// formats and live until the process ends.
#include <CoreFoundation/CFString.h>

namespace Orvo::Mirra {

class ClipBoardFormatHandle {
public:
    static const char* const s_StdTextFormat;     // "orvo.unicodetext"
    static const char* const s_StdFileListFormat; // "orvo.filelist"

    explicit ClipBoardFormatHandle(const char* name);
    ClipBoardFormatHandle(const ClipBoardFormatHandle&) = delete;
    ClipBoardFormatHandle& operator=(const ClipBoardFormatHandle&) = delete;
    ~ClipBoardFormatHandle();

    CFStringRef getType() const { return m_type; }

private:
    CFStringRef m_type;
};

} // namespace Orvo::Mirra
