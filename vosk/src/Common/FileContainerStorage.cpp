#include "Vosk/FileContainerStorage.h"

#include "Common/FileContainerLayout.h"
#include "Vosk/FileManager.h"
#include "Vosk/FileTypeManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace Orvo::Vosk {

namespace Layout = ContainerLayout;

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int64_t>::max();
constexpr unsigned kAnyVersion = 0xFFFFFFFFu;

FileContainerParser::tContentParseInfo topLevelInfo()
{
    FileContainerParser::tContentParseInfo info;
    info.strName = FileContainer::INVALID_ENTRY;
    info.uDataStart = 0;
    info.uLength = static_cast<uint64_t>(kMaxPosition);
    return info;
}

uint32_t kindOf(const FileContainer::tMetaHeader& header)
{
    return Layout::getU32(header.bytes + Layout::kMetaKind);
}

bool isUsable(const IStorage& storage)
{
    return storage.getState() == IStorage::eStateGood || storage.getState() == IStorage::eStateEndOfFile;
}

// Where a TOC's parts lie; false when they do not fit into a stream of `streamSize` bytes.
struct TocLayout {
    uint64_t recordSize;
    uint64_t recordsStart;
    uint64_t dataStart;
};

bool layTocOut(const FileContainerParser::tTocTableInfo& toc, uint64_t streamSize, TocLayout& out)
{
    const uint64_t count = toc.uEntryCount;
    out.recordSize = Layout::recordSize(toc.uVersion);
    out.recordsStart =
        toc.uHeaderStart + out.recordSize + (toc.bHasIdMap ? count * Layout::kIdMapPairSize : 0);
    out.dataStart = out.recordsStart + (count + 1) * out.recordSize;
    return toc.uHeaderStart <= streamSize && out.dataStart <= streamSize &&
           toc.uDataSize <= streamSize - out.dataStart;
}

} // namespace

FileContainerStorage::FileContainerStorage() : FileContainerParser(this, nullptr, topLevelInfo()) {}

FileContainerStorage::~FileContainerStorage()
{
    close();
}

bool FileContainerStorage::isOpen() const
{
    return !m_strBaseName.empty();
}

std::string FileContainerStorage::getPartName(int index) const
{
    if (!isOpen())
        return std::string();
    if (index <= 0)
        return m_strExtension.empty() ? m_strBaseName : m_strBaseName + "." + m_strExtension;
    return m_strBaseName + fmt::format(".part{}", index);
}

std::string FileContainerStorage::getPartFilePath(int index) const
{
    return m_strRootFolder + getPartName(index);
}

void FileContainerStorage::setRootFilePath(const std::string& colonPath)
{
    m_strRootFolder = colonPath;
    m_strBaseName.clear();
    m_strExtension.clear();
    const size_t colon = colonPath.rfind(FileName::DIR_SEPARATOR);
    if (colon == std::string::npos)
        return;
    m_strRootFolder = colonPath.substr(0, colon + 1);
    m_strBaseName = colonPath.substr(colon + 1);
    const size_t dot = m_strBaseName.rfind('.');
    if (dot != std::string::npos) {
        m_strExtension = m_strBaseName.substr(dot + 1);
        m_strBaseName.erase(dot);
    }
}

int64_t FileContainerStorage::getPartSize(int index)
{
    if (!isOpen() || index < 0)
        return 0;
    if (FileStorage* part = partAt(index)) {
        if (m_bSizesChanged)
            part->flush();
        return part->getSize();
    }
    return FileManager::getFileSize(FileName(getPartFilePath(index)));
}

bool FileContainerStorage::getPartIndexForPosition(int64_t pos, int64_t& index, int64_t& partStart)
{
    index = 0;
    if (!isOpen())
        return false;
    const auto sizeOf = [this](int i) { return isWriting() ? m_iMaxPartSize : getPartSize(i); };
    int64_t end = sizeOf(0);
    if (end <= 0)
        return false;
    if (pos < end) {
        partStart = 0;
        return true;
    }
    if (pos == end && (isWriting() || getPartCount() >= 2)) {
        index = 1;
        partStart = pos;
        return true;
    }
    for (int i = 1; i < getPartCount(); ++i) {
        const int64_t start = end;
        const int64_t size = sizeOf(i);
        if (size <= 0)
            return false;
        end = size > kMaxPosition - start ? kMaxPosition : start + size;
        if (end > pos) {
            index = i;
            partStart = start;
            return true;
        }
        if (end == pos && i + 1 < getPartCount()) {
            index = i + 1;
            partStart = pos;
            return true;
        }
    }
    return false;
}

bool FileContainerStorage::openPart(int index)
{
    if (!isOpen() || index < 0)
        return false;
    if (partAt(index))
        return true;
    if (index >= getPartCount() && !isWriting())
        return false;
    FileName partName(getPartFilePath(index));
    partName.setType(index == 0 ? m_pPart0Type : FileTypeManager::getStdType(FileTypeManager::eStdUnknown));
    auto part = std::make_unique<FileStorage>();
    if (!part->open(partName, m_eAccessMode, m_eLockingMode))
        return false;
    if (!isWriting() && part->getSize() == 0)
        return false;
    growParts(static_cast<size_t>(index) + 1);
    m_collParts[index] = std::move(part);
    m_iCurrentPart = index;
    m_iCurrentOffset = getPartOffset(index);
    if (isWriting() && !updateMetadata(kAnyVersion, std::string())) {
        closePart(index);
        return false;
    }
    return true;
}

void FileContainerStorage::close()
{
    m_collTocs.clear();
    m_collMetaHeaders.clear();
    m_strRootFolder.clear();
    m_strBaseName.clear();
    m_strExtension.clear();
    m_strSubpath.clear();
    m_pPart0Type = nullptr;
    MultiPartStorage<FileStorage>::close();
}

bool FileContainerStorage::failOpen(const std::string& text)
{
    if (isDiagnosticEnabled())
        diagnostic(text);
    close();
    return false;
}

void FileContainerStorage::applyPartCount(const FileContainer::tMetaHeader& header)
{
    m_uTag = Layout::getU32(header.bytes + Layout::kMetaTag);
    const uint32_t count = Layout::getU32(header.bytes + Layout::kMetaPartCount);
    size_t existing = 1;
    while (existing < count &&
           FileManager::getFileSize(FileName(getPartFilePath(static_cast<int>(existing)))) > 0)
        ++existing;
    growParts(existing);
}

bool FileContainerStorage::open(const FileName& name, eAccessMode mode, bool, int64_t maxPartSize)
{
    close();
    if (mode & eAccessWrite)
        m_iMaxPartSize = maxPartSize;
    const std::string full = name.getFull();
    const std::string subpath = name.getSubpath();
    const auto enter = [&] {
        m_eAccessMode = static_cast<eAccessMode>(mode | eAccessRead);
        setRootFilePath(full);
        m_pPart0Type =
            name.getType() ? name.getType() : FileTypeManager::getStdType(FileTypeManager::eStdUnknown);
    };

    std::vector<FileContainer::tMetaHeader> headers;
    if (FileContainer::isContainerFile(name, &headers)) {
        enter();
        if (!isOpen())
            return failOpen(fmt::format("Error: open failed - open part (existing file: {0}).", full));
        m_collMetaHeaders = std::move(headers);
        for (const FileContainer::tMetaHeader& header : m_collMetaHeaders) {
            if (kindOf(header) == Layout::kMetaKindPartCount) {
                applyPartCount(header);
                break;
            }
        }
        growParts(1);
        bool checkIntegrity = !isWriting();
        if (!checkIntegrity) {
            bool isDirectory = false;
            const bool isFileKind = name.getMode() == FileName::eModeFile;
            if (existsOnDisk(name, isDirectory))
                checkIntegrity = isDirectory ? isFileKind
                                             : !isFileKind || subpath.empty() ||
                                                   FileContainer::isContainerFileContent(name, subpath);
        }
        if (checkIntegrity && !queryDataIntegrity())
            return failOpen(fmt::format("Error: open failed - integrity check (existing file: {0}).", full));
        if (!openPart(0))
            return failOpen(fmt::format("Error: open failed - open part (existing file: {0}).", full));
        if (!subpath.empty() && !openContentFromSubpath(subpath, kAnyVersion))
            return failOpen(fmt::format(
                "Error: open failed - open subpath (existing file: {0}, subpath: {1}).", full, subpath));
        return true;
    }

    if (!(mode & eAccessWrite)) {
        // Not a container: an existing file of kind 1 without a sub-path (it holds no items) or a
        // package folder treated as a file.
        bool isDirectory = false;
        const bool isFileKind = name.getMode() == FileName::eModeFile;
        if (!existsOnDisk(name, isDirectory) || !isFileKind || (!isDirectory && !subpath.empty()))
            return failOpen(fmt::format("Error: open failed (new file: {0}, subpath: {1}).", full, subpath));
    }
    enter();
    growParts(1);
    if (!openPart(0))
        return failOpen(fmt::format("Error: open failed - open part (new file: {0}).", full));
    if (!subpath.empty() && !openContentFromSubpath(subpath, kAnyVersion))
        return failOpen(
            fmt::format("Error: open failed - open subpath (new file: {0}, subpath: {1}).", full, subpath));
    return true;
}

uint64_t FileContainerStorage::read64(void* dst, uint64_t n)
{
    unsigned char* out = static_cast<unsigned char*>(dst);
    uint64_t total = 0;
    while (n) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, 0xFFFFFFFFu));
        const size_t got = read(out + total, chunk);
        total += got;
        n -= chunk;
        if (got < chunk)
            break;
    }
    return total;
}

uint64_t FileContainerStorage::write64(const void* src, uint64_t n)
{
    const unsigned char* in = static_cast<const unsigned char*>(src);
    uint64_t total = 0;
    while (n) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, 0xFFFFFFFFu));
        const size_t written = write(in + total, chunk);
        total += written;
        n -= chunk;
        if (written < chunk)
            return n ? 0 : total;
    }
    return total;
}

bool FileContainerStorage::queryDataIntegrity()
{
    const int64_t saved = getPos64();
    if (m_collTocs.empty())
        getAvailableContentTocs();
    bool intact = true;
    const uint64_t streamSize = getStreamSize();
    for (const tTocTableInfo& toc : m_collTocs) {
        TocLayout layout;
        if (!layTocOut(toc, streamSize, layout)) {
            intact = false;
            break;
        }
        for (const uint64_t target : {toc.uHeaderStart, layout.dataStart, layout.dataStart + toc.uDataSize}) {
            seek64(static_cast<int64_t>(target), eSeekSet);
            intact = intact && isUsable(*this);
        }
        if (!intact)
            break;
    }
    restorePosition(saved);
    return intact;
}

bool FileContainerStorage::queryMetaHeaders()
{
    const int64_t saved = getPos64();
    m_collMetaHeaders.clear();
    seek64(0, eSeekSet);
    uint64_t blockStart = 0;
    FileContainer::tMetaHeader block;
    while (isUsable(*this) && read(block.bytes, sizeof block.bytes) == sizeof block.bytes &&
           Layout::hasMetaMarker(block.bytes)) {
        const uint32_t kind = kindOf(block);
        if (kind == Layout::kMetaKindPartCount) {
            m_collMetaHeaders.push_back(block);
            applyPartCount(block);
            blockStart += Layout::kMetaHeaderSize;
            continue;
        }
        if (kind == Layout::kMetaKindDescription) {
            m_collMetaHeaders.push_back(block);
            m_strDescription = Layout::utf16ToUtf8(block.bytes + Layout::kMetaDescription,
                                                   Layout::kMetaDescriptionUnits + 1);
        }
        const uint32_t payload = Layout::getU32(block.bytes + Layout::kMetaPayloadSize);
        if (payload > Layout::kMaxPayloadSize)
            break;
        blockStart += Layout::kMetaHeaderSize + payload;
        seek64(static_cast<int64_t>(blockStart), eSeekSet);
    }
    restorePosition(saved);
    return true;
}

bool FileContainerStorage::updateMetadata(unsigned tag, const std::string& description)
{
    if (!isWriting()) {
        queryMetaHeaders();
        return true;
    }
    const int64_t saved = getPos64();
    queryMetaHeaders();
    bool ok = true;
    uint64_t running = 0;
    for (FileContainer::tMetaHeader& header : m_collMetaHeaders) {
        if (kindOf(header) != Layout::kMetaKindDescription)
            continue;
        if (!description.empty()) {
            Layout::putUtf16(header.bytes + Layout::kMetaDescription, description,
                             Layout::kMetaDescriptionUnits);
            seek64(0, eSeekSet);
            ok = ok && isUsable(*this) && write(header.bytes, sizeof header.bytes) == sizeof header.bytes;
            m_strDescription = description;
        }
        running += Layout::kMetaHeaderSize + Layout::getU32(header.bytes + Layout::kMetaPayloadSize);
    }

    // The part-count header goes where the stream ends or where one lies already; anything else
    // there (a container that starts with its first TOC) is not overwritten.
    FileContainer::tMetaHeader existing;
    seek64(static_cast<int64_t>(running), eSeekSet);
    const size_t got = isUsable(*this) ? read(existing.bytes, sizeof existing.bytes) : 0;
    if (got != 0 && (got != sizeof existing.bytes || !Layout::hasMetaMarker(existing.bytes) ||
                     kindOf(existing) != Layout::kMetaKindPartCount))
        ok = false;

    if (ok) {
        FileContainer::tMetaHeader header = {};
        std::copy(Layout::kMetaMarker, Layout::kMetaMarker + Layout::kMarkerSize, header.bytes);
        const uint32_t newTag = tag == kAnyVersion ? m_uTag : tag;
        Layout::putU32(header.bytes + Layout::kMetaKind, Layout::kMetaKindPartCount);
        Layout::putU32(header.bytes + Layout::kMetaTag, newTag);
        Layout::putU32(header.bytes + Layout::kMetaPartCount,
                       static_cast<uint32_t>(std::max(1, getPartCount())));
        seek64(static_cast<int64_t>(running), eSeekSet);
        ok = isUsable(*this) && write(header.bytes, sizeof header.bytes) == sizeof header.bytes;
        const auto stored =
            std::find_if(m_collMetaHeaders.begin(), m_collMetaHeaders.end(),
                         [](const auto& h) { return kindOf(h) == Layout::kMetaKindPartCount; });
        if (stored != m_collMetaHeaders.end())
            *stored = header;
        else
            m_collMetaHeaders.push_back(header);
        m_uTag = newTag;
        flush();
    }
    restorePosition(saved);
    return ok;
}

bool FileContainerStorage::getContentInfoOfItem(const std::string& name, unsigned versionKey,
                                                tContentParseInfo& info)
{
    return findItem(&name, 0, versionKey, info);
}

bool FileContainerStorage::getContentInfoOfItem(unsigned id, unsigned versionKey, tContentParseInfo& info)
{
    return findItem(nullptr, id, versionKey, info);
}

bool FileContainerStorage::findItem(const std::string* name, unsigned id, unsigned versionKey,
                                    tContentParseInfo& info)
{
    if (m_collTocs.empty() && !getAvailableContentTocs())
        return false;
    const int64_t saved = getPos64();
    const uint64_t streamSize = getStreamSize();

    struct Found {
        const tTocTableInfo* pToc = nullptr;
        uint64_t uDataStart = 0;
        uint64_t uLength = 0;
        std::vector<unsigned char> record;
    } best;
    bool readFailed = false;
    bool done = false;

    // Reads the record at `pos` into `record`.
    const auto readRecord = [&](uint64_t pos, std::vector<unsigned char>& record) {
        seek64(static_cast<int64_t>(pos), eSeekSet);
        if (!isUsable(*this) || read(record.data(), record.size()) != record.size())
            readFailed = true;
        return !readFailed;
    };
    // Weighs entry `record`, whose item ends at the offset of `next`. False for a malformed entry.
    const auto consider = [&](const tTocTableInfo& toc, const TocLayout& layout,
                              const std::vector<unsigned char>& record,
                              const std::vector<unsigned char>& next) {
        const uint32_t version = Layout::getU32(record.data() + Layout::kEntryVersion);
        if (versionKey != kAnyVersion && version != versionKey)
            return true;
        if (name) {
            const size_t units = (record.size() - Layout::kEntryName) / 2;
            if (Layout::utf16ToUtf8(record.data() + Layout::kEntryName, units) != *name)
                return true;
        } else if (Layout::getU32(record.data() + Layout::kEntryId) != id) {
            return true;
        }
        // The item lies inside its TOC's data area: an end offset below the start, or beyond the
        // data size, is malformed.
        const uint64_t start = Layout::getU64(record.data() + Layout::kEntryDataOffset);
        const uint64_t end = Layout::getU64(next.data() + Layout::kEntryDataOffset);
        if (start > toc.uDataSize || (end != 0 && (end < start || end > toc.uDataSize)))
            return false;
        if (!best.pToc || version > Layout::getU32(best.record.data() + Layout::kEntryVersion)) {
            best.pToc = &toc;
            best.uDataStart = layout.dataStart + start;
            best.uLength = (end != 0 ? end : toc.uDataSize) - start;
            best.record = record;
        }
        if (version == versionKey)
            done = true;
        return true;
    };

    bool malformed = false;
    for (const tTocTableInfo& toc : m_collTocs) {
        TocLayout layout;
        if (!layTocOut(toc, streamSize, layout)) {
            readFailed = true;
            break;
        }
        std::vector<unsigned char> record(layout.recordSize), next(layout.recordSize);
        if (!name && toc.bHasIdMap) {
            if (!toc.pIdMap) {
                readFailed = true;
                break;
            }
            const auto& map = *toc.pIdMap;
            const auto hit =
                std::lower_bound(map.begin(), map.end(), id,
                                 [](const tIdMapEntry& pair, unsigned key) { return pair.uId < key; });
            if (hit == map.end() || hit->uId != id)
                continue;
            if (hit->uSlot >= toc.uEntryCount) {
                malformed = true;
                break;
            }
            const uint64_t pos = layout.recordsStart + uint64_t(hit->uSlot) * layout.recordSize;
            if (!readRecord(pos, record) || !readRecord(pos + layout.recordSize, next))
                break;
            malformed = !consider(toc, layout, record, next);
        } else {
            if (!readRecord(layout.recordsStart, record))
                break;
            for (uint32_t i = 0; i < toc.uEntryCount && !done && !malformed; ++i) {
                if (!readRecord(layout.recordsStart + uint64_t(i + 1) * layout.recordSize, next))
                    break;
                malformed = !consider(toc, layout, record, next);
                record.swap(next);
            }
        }
        if (readFailed || done || malformed)
            break;
    }

    int64_t partIndex = 0, partStart = 0;
    const bool found = !readFailed && !malformed && best.pToc &&
                       getPartIndexForPosition(static_cast<int64_t>(best.uDataStart), partIndex, partStart);
    restorePosition(saved);
    if (readFailed)
        setErrorState();
    if (!found)
        return false;
    const unsigned char* record = best.record.data();
    info.strName =
        Layout::utf16ToUtf8(record + Layout::kEntryName, (best.record.size() - Layout::kEntryName) / 2);
    info.uId = Layout::getU32(record + Layout::kEntryId);
    info.uVersion = Layout::getU32(record + Layout::kEntryVersion);
    info.uAttributeA = Layout::getU64(record + Layout::kEntryAttributeA);
    info.uAttributeB = Layout::getU64(record + Layout::kEntryAttributeB);
    info.uPartIndex = static_cast<uint32_t>(partIndex);
    info.uDataStart = best.uDataStart;
    info.uLength = best.uLength;
    info.uTocStart = best.pToc->uHeaderStart;
    return true;
}

bool FileContainerStorage::getContentRangeOfItem(const std::string& name, unsigned versionKey,
                                                 FileContentRange& range)
{
    tContentParseInfo info;
    return !m_pChild && getContentInfoOfItem(name, versionKey, info) &&
           getContentRangeOfContentInfo(info, range);
}

bool FileContainerStorage::getContentRangeOfItem(unsigned id, unsigned versionKey, FileContentRange& range)
{
    tContentParseInfo info;
    return !m_pChild && getContentInfoOfItem(id, versionKey, info) &&
           getContentRangeOfContentInfo(info, range);
}

bool FileContainerStorage::getContentRangeOfContentInfo(const tContentParseInfo& info,
                                                        FileContentRange& range)
{
    range = FileContentRange();
    range.uOffset = info.uDataStart;
    range.uLength = info.uLength;
    range.uFirstPart = info.uPartIndex;
    const int64_t partOffset = getPartOffset(static_cast<int>(info.uPartIndex));
    const int64_t partSize = getPartSize(static_cast<int>(info.uPartIndex));
    range.uFirstPartOffset = info.uDataStart - static_cast<uint64_t>(partOffset);
    const uint64_t inFirstPart = partSize > 0 && static_cast<uint64_t>(partSize) > range.uFirstPartOffset
                                     ? static_cast<uint64_t>(partSize) - range.uFirstPartOffset
                                     : 0;
    if (info.uLength > inFirstPart) {
        // The item goes on in the part that starts where its first part ends.
        range.uFirstPartLength = inFirstPart;
        int64_t index = 0, start = 0;
        if (!getPartIndexForPosition(static_cast<int64_t>(info.uDataStart + inFirstPart), index, start))
            return false;
        range.uSecondPart = static_cast<uint32_t>(index);
        range.uSecondPartOffset = static_cast<uint64_t>(start);
    } else {
        range.uFirstPartLength = info.uLength;
    }
    return info.uLength != 0;
}

bool FileContainerStorage::openContentFromSubpath(const std::string& subpath, unsigned versionKey)
{
    m_pChild.reset();
    m_strSubpath.clear();
    const auto fail = [&](const char* what) {
        if (isDiagnosticEnabled())
            diagnostic(fmt::format("Error: openContentFromSubpath failed ({} - {}).", subpath, what));
        m_pChild.reset();
        m_strSubpath.clear();
        return false;
    };
    if (subpath.empty() || subpath[0] != '<')
        return fail("error/no valid subpath");

    FileContainerParser* level = this;
    size_t pos = 0;
    while (pos < subpath.size()) {
        if (subpath[pos] != '<')
            return fail("error/no valid subpath");
        tContentParseInfo info;
        if (pos + 1 < subpath.size() && subpath[pos + 1] == '<') {
            // "<<" + decimal id + ">"; the id is the number at the start of the text.
            const size_t close = subpath.find('>', pos + 2);
            if (close == std::string::npos)
                return fail("malformed/no id sep");
            size_t digit = pos + 2;
            uint64_t id = 0;
            while (digit < close && subpath[digit] >= '0' && subpath[digit] <= '9' && id <= 0xFFFFFFFFu)
                id = id * 10 + static_cast<unsigned>(subpath[digit++] - '0');
            if (digit == pos + 2)
                return fail("malformed/no id");
            if (id > 0xFFFFFFFFu ||
                !level->getContentInfoOfItem(static_cast<unsigned>(id), versionKey, info) ||
                info.uLength == 0)
                return fail("error/id not found");
            pos = close + 1;
        } else {
            const size_t end = std::min(subpath.find('<', pos + 1), subpath.size());
            if (!level->getContentInfoOfItem(subpath.substr(pos + 1, end - pos - 1), versionKey, info) ||
                info.uLength == 0)
                return fail("error/name not found");
            pos = end;
        }
        level = &level->openChild(info);
    }
    level->getContentFullSubpath(m_strSubpath);
    return true;
}

const FileContainerParser::tContentParseInfo* FileContainerStorage::getOpenedContentInfo() const
{
    const FileContainerParser* level = getChild();
    if (!level)
        return nullptr;
    while (level->getChild())
        level = level->getChild();
    return &level->getContentInfo();
}

} // namespace Orvo::Vosk
