#pragma once
// FileContainerStorage: a multi-part container file as one storage. It derives the part names
// from the container's path (Disk:s:Styles.ctr has the parts Styles.ctr, Styles.part1, ...),
// recognises existing containers, checks their integrity, finds items by name or id and opens
// the item that a container sub-path names ("<Default.txt", "<<12>") as a nested level.
//
// Opened for writing it also keeps the metadata headers (description, part count) up to date;
// TOC blocks are never written, and a part-count header never overwrites one: where the stream
// holds anything else after its description headers, opening it for writing fails. Failures answer false and
// compose a diagnostic text for the debug trace group "Vosk.FileContainer". Belongs to the thread that uses
// it.
#include "Vosk/FileContainerParser.h"
#include "Vosk/FileStorage.h"
#include "Vosk/MultiPartStorage.h"

#include <string>

namespace Orvo::Vosk {

class FileTypeDescr;

class FileContainerStorage : public MultiPartStorage<FileStorage>, public FileContainerParser {
public:
    FileContainerStorage();
    ~FileContainerStorage() override;

    // True once a container path is set (the base name is not empty).
    bool isOpen() const override;
    bool openPart(int index) override;
    void close() override;
    bool getPartIndexForPosition(int64_t pos, int64_t& index, int64_t& partStart) override;
    // The size of part `index`'s file; 0 when the storage is not open or the part does not exist.
    int64_t getPartSize(int index) override;

    // Opens the container `name` (an existing container; in write mode also a new one) and, when
    // `name` carries a container sub-path, the item it names. The bool is not used. All readers pass
    // read mode and the largest part size.
    virtual bool open(const FileName& name, eAccessMode mode, bool unused, int64_t maxPartSize);
    // Reads and writes of any size, in chunks of 0xFFFFFFFF bytes.
    virtual uint64_t read64(void* dst, uint64_t n);
    virtual uint64_t write64(const void* src, uint64_t n);
    // The part file's name: part 0 is the container's own (base name and extension), part n
    // the base name + ".part" + n. Empty when not open.
    virtual std::string getPartName(int index) const;
    // Item look-up at the top level: by name (the highest version, or exactly `versionKey` when it
    // is not 0xFFFFFFFF) or by id.
    bool getContentInfoOfItem(const std::string& name, unsigned versionKey, tContentParseInfo& info) override;
    bool getContentInfoOfItem(unsigned id, unsigned versionKey, tContentParseInfo& info) override;
    bool getContentRangeOfItem(const std::string& name, unsigned versionKey,
                               FileContentRange& range) override;
    bool getContentRangeOfItem(unsigned id, unsigned versionKey, FileContentRange& range) override;
    virtual bool getContentRangeOfContentInfo(const tContentParseInfo& info, FileContentRange& range);

    // Root folder + part name, in colon form.
    std::string getPartFilePath(int index) const;
    // Splits a container's colon path into root folder, base name and extension.
    void setRootFilePath(const std::string& colonPath);
    // Opens the item of a sub-path with exactly one element ("<name" or "<<id>") as a nested level,
    // replacing the previous one. False (and no nested level) when it names no non-empty item.
    bool openContentFromSubpath(const std::string& subpath, unsigned versionKey);
    // Whether every TOC's header, data start and data end lie inside the stream.
    bool queryDataIntegrity();
    // Re-reads the metadata headers from the start of the stream.
    bool queryMetaHeaders();
    // Writes the part-count header (with `tag`, or the stored tag for 0xFFFFFFFF) after the
    // description headers and, when `description` is not empty, the description. Only for a
    // storage open for writing; a read-only one re-reads the headers and answers true.
    bool updateMetadata(unsigned tag, const std::string& description);

    // The item of the innermost opened level, or null when no sub-path is open.
    const tContentParseInfo* getOpenedContentInfo() const;
    // The resolved sub-path of the open item ("</\/\<Default.txt"), or empty.
    const std::string& getSubpath() const { return m_strSubpath; }
    const std::string& getDescription() const { return m_strDescription; }
    uint32_t getTag() const { return m_uTag; }
    void setLockingMode(eLockingMode lock) { m_eLockingMode = lock; }

private:
    bool failOpen(const std::string& text);
    // Grows the part list to the part count of a part-count header, counting only the part files
    // that exist: a count read from the file never sizes the list beyond them.
    void applyPartCount(const FileContainer::tMetaHeader& header);
    bool findItem(const std::string* name, unsigned id, unsigned versionKey, tContentParseInfo& info);
    bool resolveElement(FileContainerParser& level, const std::string& subpath, size_t& pos,
                        unsigned versionKey, tContentParseInfo& info);
    bool existsOnDisk(const FileName& name, bool& isDirectory) const;

    std::string m_strRootFolder; // up to and including the last ':'
    std::string m_strBaseName;   // file name without its extension
    std::string m_strExtension;  // without '.'
    std::string m_strSubpath;
    const FileTypeDescr* m_pPart0Type = nullptr;
    uint32_t m_uTag = 0;
    std::string m_strDescription;
    eLockingMode m_eLockingMode = eLockNone;
};

} // namespace Orvo::Vosk
