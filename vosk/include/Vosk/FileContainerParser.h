#pragma once
// FileContainerParser: one level of a multi-part container: the tables of contents (TOCs) found in
// its byte range, and the content information of the item the level stands for.
//
// The top level is the FileContainerStorage itself; opening a container sub-path adds a nested level
// over the item's bytes. A nested level finds no items of its own: its item queries answer false.
// Levels read through the container storage and belong to the thread that uses it.
#include "Vosk/FileContainer.h"
#include "Vosk/IStorage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvo::Vosk {

// Where an item's bytes lie in the part files of its container.
struct FileContentRange {
    uint32_t uFirstPart = 0;        // the part holding the item's start
    uint64_t uFirstPartLength = 0;  // bytes of the item in that part
    uint64_t uFirstPartOffset = 0;  // offset of the start within that part
    uint32_t uSecondPart = 0;       // for an item longer than its first part: the part of its start
    uint64_t uSecondPartOffset = 0; // and the start of that part in the stream
    uint64_t uOffset = 0;           // absolute offset in the stream
    uint64_t uLength = 0;
};

class FileContainerParser {
public:
    // A found item.
    struct tContentParseInfo {
        std::string strName; // UTF-8
        uint32_t uId = 0;
        uint32_t uVersion = 0;
        uint64_t uAttributeA = 0; // carried along, not interpreted
        uint64_t uAttributeB = 0;
        uint32_t uPartIndex = 0; // the part that holds the data start
        uint64_t uDataStart = 0; // absolute, in the stream
        uint64_t uLength = 0;
        uint64_t uTocStart = 0; // start of the item's TOC header
    };

    // One pair of a TOC's id map, sorted by id.
    struct tIdMapEntry {
        uint32_t uSlot; // index of an entry record
        uint32_t uId;
    };

    // One TOC found by the walk.
    struct tTocTableInfo {
        uint64_t uHeaderStart = 0;
        uint32_t uEntryCount = 0;
        uint64_t uDataSize = 0;
        bool bHasIdMap = false;
        std::unique_ptr<std::vector<tIdMapEntry>> pIdMap; // read when it fits into the stream
        uint32_t uVersion = 0;
    };

    // A level over `info`'s byte range of `storage` (not owned), below `parent` (not owned; null for
    // the top level).
    FileContainerParser(IStorage* storage, FileContainerParser* parent, const tContentParseInfo& info);
    FileContainerParser(const FileContainerParser&) = delete;
    FileContainerParser& operator=(const FileContainerParser&) = delete;
    // Destroys the child level.
    virtual ~FileContainerParser();

    // Walks this level's own range into its TOC list.
    virtual bool getAvailableContentTocs();
    virtual bool getContentInfoOfItem(const std::string& name, unsigned versionKey, tContentParseInfo& info);
    virtual bool getContentInfoOfItem(unsigned id, unsigned versionKey, tContentParseInfo& info);
    virtual bool getContentRangeOfItem(const std::string& name, unsigned versionKey, FileContentRange& range);
    virtual bool getContentRangeOfItem(unsigned id, unsigned versionKey, FileContentRange& range);
    // The parent's full sub-path; false for the top level.
    virtual bool getContentParentSubpath(std::string& text) const;
    // "<" + each level's name, outermost first ("</\/\<Default.txt"); true when it names a level.
    virtual bool getContentFullSubpath(std::string& text) const;

    // Walks the TOCs in [offset, offset + length) of the storage into the TOC list: metadata
    // headers first, then TOC blocks back to back up to the end of the stream. False when the
    // range holds anything else; the TOCs found before stay in the list. The position is restored.
    bool getAvailableTocsFromRange(uint64_t offset, uint64_t length);

    const tContentParseInfo& getContentInfo() const { return m_contentInfo; }
    const std::vector<tTocTableInfo>& getTocs() const { return m_collTocs; }
    FileContainerParser* getChild() const { return m_pChild.get(); }
    // Opens a nested level over the item `info` of this level, replacing the previous one.
    FileContainerParser& openChild(const tContentParseInfo& info);

    // Sends a diagnostic text to the debug trace group "Vosk.FileContainer" (off unless enabled).
    static bool isDiagnosticEnabled();
    static void diagnostic(const std::string& text);

protected:
    // The size of the storage's stream (its end); the position is left there.
    uint64_t getStreamSize();
    // Puts the position back after a walk or a lookup; a storage left closed or failed shows an error.
    void restorePosition(int64_t pos);

    std::vector<tTocTableInfo> m_collTocs;
    std::vector<FileContainer::tMetaHeader> m_collMetaHeaders;
    tContentParseInfo m_contentInfo;
    IStorage* m_pStorage;
    FileContainerParser* m_pParent;
    std::unique_ptr<FileContainerParser> m_pChild;

private:
    bool walkRange(uint64_t offset, uint64_t length);
};

} // namespace Orvo::Vosk
