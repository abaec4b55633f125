#include "Vosk/FileContainerParser.h"

#include "Common/FileContainerLayout.h"
#include "Vosk/DebugTrace.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace Orvo::Vosk {

namespace Layout = ContainerLayout;

namespace {

constexpr const char* kTraceGroup = "Vosk.FileContainer";
constexpr uint64_t kMaxPosition = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

bool isUsable(const IStorage& storage)
{
    return storage.getState() == IStorage::eStateGood || storage.getState() == IStorage::eStateEndOfFile;
}

} // namespace

FileContainerParser::FileContainerParser(IStorage* storage, FileContainerParser* parent,
                                         const tContentParseInfo& info)
    : m_contentInfo(info), m_pStorage(storage), m_pParent(parent)
{
}

FileContainerParser::~FileContainerParser() = default;

bool FileContainerParser::isDiagnosticEnabled()
{
    return DebugTrace::isGroupEnabled(kTraceGroup);
}

void FileContainerParser::diagnostic(const std::string& text)
{
    DebugTrace::printLine(kTraceGroup, text);
}

FileContainerParser& FileContainerParser::openChild(const tContentParseInfo& info)
{
    m_pChild = std::make_unique<FileContainerParser>(m_pStorage, this, info);
    return *m_pChild;
}

bool FileContainerParser::getAvailableContentTocs()
{
    return getAvailableTocsFromRange(m_contentInfo.uDataStart, m_contentInfo.uLength);
}

bool FileContainerParser::getContentInfoOfItem(const std::string&, unsigned, tContentParseInfo&)
{
    return false;
}

bool FileContainerParser::getContentInfoOfItem(unsigned, unsigned, tContentParseInfo&)
{
    return false;
}

bool FileContainerParser::getContentRangeOfItem(const std::string&, unsigned, FileContentRange&)
{
    return false;
}

bool FileContainerParser::getContentRangeOfItem(unsigned, unsigned, FileContentRange&)
{
    return false;
}

bool FileContainerParser::getContentParentSubpath(std::string& text) const
{
    return m_pParent && m_pParent->getContentFullSubpath(text);
}

bool FileContainerParser::getContentFullSubpath(std::string& text) const
{
    const size_t before = text.size();
    text.reserve(before + 256);
    text += '<';
    text += m_contentInfo.strName;
    for (const FileContainerParser* level = m_pParent; level; level = level->m_pParent) {
        text.insert(before, level->m_contentInfo.strName);
        text.insert(before, 1, '<');
    }
    return text.size() > before + 1;
}

uint64_t FileContainerParser::getStreamSize()
{
    m_pStorage->seek64(0, IStorage::eSeekEnd);
    const int64_t end = m_pStorage->getPos64();
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

void FileContainerParser::restorePosition(int64_t pos)
{
    m_pStorage->seek64(pos > 0 ? pos : 0, IStorage::eSeekSet);
    if (m_pStorage->getState() == IStorage::eStateClosed || m_pStorage->getState() == IStorage::eStateError)
        m_pStorage->setErrorState();
}

bool FileContainerParser::getAvailableTocsFromRange(uint64_t offset, uint64_t length)
{
    const int64_t saved = m_pStorage->getPos64();
    m_collTocs.clear();
    const bool result = walkRange(offset, length);
    restorePosition(saved);
    return result;
}

bool FileContainerParser::walkRange(uint64_t offset, uint64_t length)
{
    IStorage& storage = *m_pStorage;
    const uint64_t rangeEnd =
        length > kMaxPosition - std::min(offset, kMaxPosition) ? kMaxPosition : offset + length;
    const auto fail = [&](const char* what) {
        if (isDiagnosticEnabled())
            diagnostic(
                fmt::format("Error: getAvailableTocsFromRange failed ({}), range offset = {}, length = {}",
                            what, offset, length));
        return false;
    };

    // Counts and sizes read from the file are checked against the end of the stream before they
    // size a read, an allocation or a skip.
    const uint64_t streamSize = getStreamSize();
    if (offset > streamSize)
        return fail("stream error");
    storage.seek64(static_cast<int64_t>(offset), IStorage::eSeekSet);
    if (!isUsable(storage))
        return fail("stream error");

    FileContainer::tMetaHeader block;
    uint64_t blockStart = offset;
    size_t got = storage.read(block.bytes, sizeof block.bytes);
    if (got == 0)
        return fail("stream read error");
    while (got == sizeof block.bytes && Layout::hasMetaMarker(block.bytes)) {
        const uint32_t payload = Layout::getU32(block.bytes + Layout::kMetaPayloadSize);
        const uint64_t next = blockStart + Layout::kMetaHeaderSize + payload;
        if (payload > Layout::kMaxPayloadSize || next > streamSize)
            return fail("stream seek error");
        storage.seek64(static_cast<int64_t>(next), IStorage::eSeekSet);
        if (!isUsable(storage) || next >= rangeEnd)
            return fail("stream seek error");
        blockStart = next;
        got = storage.read(block.bytes, sizeof block.bytes);
    }
    if (got == 0)
        return isUsable(storage) || fail("stream seek error");
    storage.seek64(static_cast<int64_t>(blockStart), IStorage::eSeekSet);
    if (!isUsable(storage))
        return fail("stream seek error");

    unsigned char header[Layout::kTocHeaderSizeV1];
    if (storage.read(header, Layout::kTocHeaderSize) != Layout::kTocHeaderSize)
        return fail("stream read marker error");
    for (;;) {
        if (!Layout::isTocHeader(header))
            return fail("stream read marker error");
        const uint32_t version = Layout::getU32(header + Layout::kTocVersion);
        const uint64_t recordSize = Layout::recordSize(version);
        const size_t rest = recordSize - Layout::kTocHeaderSize;
        if (rest && storage.read(header + Layout::kTocHeaderSize, rest) != rest)
            return fail("stream read marker error");

        tTocTableInfo toc;
        toc.uHeaderStart = blockStart;
        toc.uEntryCount = Layout::getU32(header + Layout::kTocEntryCount);
        toc.uDataSize = Layout::getU64(header + Layout::kTocDataSize);
        toc.bHasIdMap = (Layout::getU32(header + Layout::kTocFlags) & Layout::kTocFlagIdMap) != 0;
        toc.uVersion = version;
        const uint64_t count = toc.uEntryCount;
        const uint64_t mapBytes = toc.bHasIdMap ? count * Layout::kIdMapPairSize : 0;
        const uint64_t afterHeader = blockStart + recordSize;
        m_collTocs.push_back(std::move(toc));
        tTocTableInfo& recorded = m_collTocs.back();
        if (recorded.bHasIdMap) {
            if (afterHeader > streamSize || mapBytes > streamSize - afterHeader)
                return fail("stream read mapping error");
            recorded.pIdMap = std::make_unique<std::vector<tIdMapEntry>>(static_cast<size_t>(count));
            for (tIdMapEntry& pair : *recorded.pIdMap) {
                unsigned char bytes[Layout::kIdMapPairSize];
                if (storage.read(bytes, sizeof bytes) != sizeof bytes)
                    return fail("stream read mapping error");
                pair.uSlot = Layout::getU32(bytes);
                pair.uId = Layout::getU32(bytes + 4);
            }
        }

        // The records and the data area; (count + 1) * 640 cannot overflow 64 bits.
        const uint64_t dataStart = afterHeader + mapBytes + (count + 1) * recordSize;
        if (dataStart > streamSize || recorded.uDataSize > streamSize - dataStart)
            return fail("stream seek data error");
        const uint64_t next = dataStart + recorded.uDataSize;
        storage.seek64(static_cast<int64_t>(next), IStorage::eSeekSet);
        if (!isUsable(storage))
            return fail("stream seek data error");
        blockStart = next;
        got = storage.read(header, Layout::kTocHeaderSize);
        if (!isUsable(storage))
            return fail("stream read data error");
        if (next >= rangeEnd)
            return fail("stream read outside range error");
        if (got < Layout::kTocHeaderSize) {
            if (got == 0)
                return true;
            return fail("stream read data error");
        }
    }
}

} // namespace Orvo::Vosk
