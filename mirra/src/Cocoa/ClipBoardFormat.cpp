// The clipboard formats: text, file lists and the process-internal drag data.
#include <Mirra/ClipBoardFormat.h>

#include <Vosk/FileTypeManager.h>
#include <Vosk/StringUtil.h>
#include <Vosk/URI.h>
#include <Vosk/UtfToUtf.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace Orvo::Mirra {

ClipBoardFormat::~ClipBoardFormat() = default;

void ClipBoardFormat::notifyNumItems(unsigned long) {}

bool ClipBoardFormat::canHoldMultipleItems() const
{
    return false;
}

bool RawDataClipBoardFormat::addRawData(const uint8_t* bytes, long length)
{
    return length >= 0 && readRawData(bytes, static_cast<unsigned long>(length));
}

void RawDataClipBoardFormat::writeOSData(std::vector<CFDataRef>& out) const
{
    const unsigned long size = getRawDataSize();
    CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
    CFDataSetLength(data, static_cast<CFIndex>(size));
    if (size)
        writeRawData(CFDataGetMutableBytePtr(data));
    out.push_back(data);
}

// Text

namespace {

const ClipBoardFormatHandle& textHandle()
{
    static const ClipBoardFormatHandle s_handle(ClipBoardFormatHandle::s_StdTextFormat);
    return s_handle;
}

} // namespace

TextClipBoardFormat::TextClipBoardFormat() : RawDataClipBoardFormat(&textHandle()) {}

bool TextClipBoardFormat::readRawData(const uint8_t* bytes, unsigned long length)
{
    m_strText.clear();
    for (unsigned long i = 0; bytes && i + 1 < length; i += 2) {
        char16_t unit;
        std::memcpy(&unit, bytes + i, sizeof unit);
        if (unit == 0)
            break;
        m_strText.push_back(unit);
    }
    fixupReadRawData();
    return true;
}

void TextClipBoardFormat::fixupReadRawData()
{
    std::u16string fixed;
    fixed.reserve(m_strText.size());
    for (size_t i = 0; i < m_strText.size(); ++i) {
        fixed.push_back(m_strText[i]);
        if (m_strText[i] == u'\r' && i + 1 < m_strText.size() && m_strText[i + 1] == u'\n')
            ++i;
    }
    if (!fixed.empty() && fixed.front() == u'\uFEFF')
        fixed.erase(0, 1);
    m_strText = std::move(fixed);
}

void TextClipBoardFormat::writeRawData(uint8_t* destination) const
{
    const unsigned long size = getRawDataSize();
    std::memset(destination, 0, size);
    std::memcpy(destination, m_strText.data(), std::min<unsigned long>(size, m_strText.size() * 2));
}

unsigned long TextClipBoardFormat::getRawDataSize() const
{
    return m_strText.size() * 2;
}

std::string TextClipBoardFormat::getValue() const
{
    return Vosk::StringUtil::fromUTF(m_strText.data(), m_strText.size());
}

void TextClipBoardFormat::setValue(const std::string& text)
{
    const Vosk::utf_to_utf_chseqref<char16_t, char> units(text);
    m_strText.assign(units.data(), units.size());
}

// Internal drag data

namespace {

// Its address names the internal format; it does not move while the process runs.
const char s_internalFormatAnchor = 0;

constexpr unsigned long kPointerPairSize = 2 * sizeof(void*);

} // namespace

InternalClipBoardFormat::InternalClipBoardFormat(DragDropData* data, WindowBase* window)
    : RawDataClipBoardFormat(&FormatHandle()), m_pData(data), m_pWindow(window)
{
}

const ClipBoardFormatHandle& InternalClipBoardFormat::FormatHandle()
{
    static const std::string s_name =
        "orvo." + fmt::format("application.internalclipboardformat.{0}", fmt::ptr(&s_internalFormatAnchor));
    static const ClipBoardFormatHandle s_handle(s_name.c_str());
    return s_handle;
}

bool InternalClipBoardFormat::readRawData(const uint8_t* bytes, unsigned long length)
{
    if (!bytes || length != kPointerPairSize)
        return false;
    std::memcpy(&m_pData, bytes, sizeof m_pData);
    std::memcpy(&m_pWindow, bytes + sizeof m_pData, sizeof m_pWindow);
    return true;
}

void InternalClipBoardFormat::writeRawData(uint8_t* destination) const
{
    std::memcpy(destination, &m_pData, sizeof m_pData);
    std::memcpy(destination + sizeof m_pData, &m_pWindow, sizeof m_pWindow);
}

unsigned long InternalClipBoardFormat::getRawDataSize() const
{
    return kPointerPairSize;
}

// File lists

namespace {

const ClipBoardFormatHandle& fileListHandle()
{
    static const ClipBoardFormatHandle s_handle(ClipBoardFormatHandle::s_StdFileListFormat);
    return s_handle;
}

} // namespace

FileListClipBoardFormat::FileListClipBoardFormat() : ClipBoardFormat(&fileListHandle()) {}

FileListClipBoardFormat::FileListClipBoardFormat(std::vector<Vosk::FileName> names)
    : ClipBoardFormat(&fileListHandle()), m_collNames(std::move(names))
{
}

void FileListClipBoardFormat::notifyNumItems(unsigned long count)
{
    m_collNames.reserve(m_collNames.size() + count);
}

bool FileListClipBoardFormat::addRawData(const uint8_t* bytes, long length)
{
    if (!bytes || length <= 0)
        return true;
    Vosk::URI uri;
    Vosk::FileName name;
    if (uri.createCanonicalLocation(
            Vosk::CharSequence(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))) &&
        uri.getFileName(name)) {
        m_collNames.push_back(std::move(name));
        Vosk::FileTypeManager::determineType(m_collNames.back());
    }
    return true;
}

void FileListClipBoardFormat::writeOSData(std::vector<CFDataRef>& out) const
{
    for (const Vosk::FileName& name : m_collNames) {
        const std::string text = Vosk::URI(name).get();
        out.push_back(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size())));
    }
}

bool FileListClipBoardFormat::canHoldMultipleItems() const
{
    return true;
}

} // namespace Orvo::Mirra
