#include "Vosk/URI.h"

#include <vector>

#include "Vosk/CFString.h"
#include "Vosk/DecodeURI.h"
#include "Vosk/FileName.h"
#include "Vosk/ScopedCFTypeRef.h"
#include "Vosk/StringCF.h"

namespace Orvo::Vosk {

using orvo::corefoundation::detail::ScopedCFTypeRef;

namespace {

// Lead bytes 110xxxxx, 1110xxxx and 11110xxx followed by one, two or three bytes 10xxxxxx; bytes
// below 0x80 alone.
bool isWellStructuredUTF8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        auto byte = static_cast<unsigned char>(s[i]);
        size_t trail = byte < 0x80             ? 0
                       : (byte & 0xE0) == 0xC0 ? 1
                       : (byte & 0xF0) == 0xE0 ? 2
                       : (byte & 0xF8) == 0xF0 ? 3
                                               : 4;
        if (trail == 4 || s.size() - i - 1 < trail)
            return false;
        for (size_t k = 1; k <= trail; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += trail + 1;
    }
    return true;
}

} // namespace

URI::URI(const CFURLRef& url) : m_url(url)
{
    if (m_url)
        CFRetain(m_url);
}

URI::URI(const FileName& name)
{
    createFileLocation(name);
}

URI::~URI()
{
    hold(nullptr);
}

void URI::hold(CFURLRef url)
{
    if (m_url)
        CFRelease(m_url);
    m_url = url;
}

void URI::createFileLocation(const FileName& name)
{
    CFString path(name.getFull());
    hold(path.get() ? CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLHFSPathStyle,
                                                    name.getMode() == FileName::eModeDirectory)
                    : nullptr);
}

bool URI::createCanonicalLocation(const CharSequence& bytes)
{
    hold(CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                              static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, nullptr));
    return m_url != nullptr;
}

std::string URI::get() const
{
    if (!m_url)
        return std::string();
    CFIndex length = CFURLGetBytes(m_url, nullptr, 0);
    if (length <= 0)
        return std::string();
    std::vector<UInt8> bytes(static_cast<size_t>(length));
    if (CFURLGetBytes(m_url, bytes.data(), length) != length)
        return std::string();
    return std::string(bytes.begin(), bytes.end());
}

bool URI::getFileNameString(std::string& out) const
{
    if (!m_url)
        return false;
    if (!isWellStructuredUTF8(util::decodeURI(StringCF(CFURLGetString(m_url))))) {
        out.clear();
        return false;
    }
    ScopedCFTypeRef<CFStringRef> path(CFURLCopyFileSystemPath(m_url, kCFURLHFSPathStyle));
    if (!path)
        return false;
    ScopedCFTypeRef<CFMutableStringRef> normalised(CFStringCreateMutableCopy(nullptr, 0, path.get()));
    if (!normalised)
        return false;
    CFStringNormalize(normalised.get(), kCFStringNormalizationFormC);
    out = StringCF(normalised.get()).str();
    return true;
}

bool URI::getFileName(FileName& out) const
{
    std::string full;
    bool found = getFileNameString(full);
    if (found)
        out.setFull(full);
    return found;
}

} // namespace Orvo::Vosk
