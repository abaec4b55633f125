#pragma once
// One run of the container reader on untrusted bytes, for the libFuzzer harness
// (ContainerFuzz.cpp). An input that crashes it belongs in the container tests as a case.
//
// Input: byte 0 picks 1 to 3 part files; then one 16-bit little-endian size for each part but the
// last; the rest is the logical stream, split into f.ctr, f.part1 and f.part2 in a folder. The run
// probes the file, opens it as a container in read and in write mode, looks items up by name and
// id, resolves sub-paths and reads the stream and an item through their storages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Vosk/FileContainer.h"
#include "Vosk/FileContainerItemStorage.h"
#include "Vosk/FileContainerStorage.h"
#include "Vosk/FileName.h"

namespace ContainerFuzz {

using namespace Orvo::Vosk;

constexpr int64_t kMaxPartSize = 0x7FFFFFFFFFFFFFFF;

inline void writePart(const std::string& path, const uint8_t* data, size_t size, bool present)
{
    if (!present) {
        std::remove(path.c_str());
        return;
    }
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// Reads the storage from its position in odd-sized chunks, at most `limit` bytes.
inline size_t drain(IStorage& storage, size_t limit)
{
    unsigned char chunk[97];
    size_t total = 0;
    while (total < limit) {
        const size_t got = storage.read(chunk, sizeof chunk);
        total += got;
        if (got < sizeof chunk)
            break;
    }
    return total;
}

inline void exercise(FileContainerStorage& storage)
{
    storage.queryMetaHeaders();
    storage.getAvailableContentTocs();
    FileContainerParser::tContentParseInfo info;
    FileContentRange range;
    for (const unsigned key : {0xFFFFFFFFu, 1u}) {
        for (const char* name : {"a", "b", ""})
            storage.getContentInfoOfItem(name, key, info);
        for (const unsigned id : {0u, 1u, 2u, 0xFFFFFFFFu})
            storage.getContentInfoOfItem(id, key, info);
        storage.getContentRangeOfItem("a", key, range);
        storage.getContentRangeOfItem(2u, key, range);
    }
    for (const char* subpath : {"<a", "<<1>", "<<2>", "<a<b", "<<4294967296>"})
        storage.openContentFromSubpath(subpath, 0xFFFFFFFFu);
    storage.queryDataIntegrity();
    storage.seek64(0, IStorage::eSeekSet);
    drain(storage, 1 << 20);
    storage.seek64(1, IStorage::eSeekEnd);
    drain(storage, 1 << 10);
    storage.getPos64();
}

// Runs one input; `folder` is a POSIX folder path and `colonFolder` the same folder in colon form,
// both ending with their separator.
inline void runOne(const uint8_t* data, size_t size, const std::string& folder,
                   const std::string& colonFolder)
{
    if (size == 0)
        return;
    const size_t parts = 1 + data[0] % 3;
    size_t at = 1;
    std::vector<size_t> lengths;
    for (size_t i = 0; i + 1 < parts && at + 2 <= size; ++i, at += 2)
        lengths.push_back(size_t(data[at]) | size_t(data[at + 1]) << 8);
    // f.part3 never belongs to an input; it is removed in case a run made it.
    const char* names[] = {"f.ctr", "f.part1", "f.part2", "f.part3"};
    for (size_t i = 0; i < 4; ++i) {
        const size_t left = size - at;
        const size_t length = i < lengths.size() ? std::min(lengths[i], left) : (i + 1 == parts ? left : 0);
        writePart(folder + names[i], data + at, length, i < parts);
        at += length;
    }

    const FileName container(colonFolder + "f.ctr");
    std::vector<FileContainer::tMetaHeader> headers;
    FileContainer::isContainerFile(container, nullptr);
    FileContainer::isContainerFile(container, &headers);
    FileContainer::isContainerFileContent(container, "<a");

    {
        FileContainerStorage reader;
        if (reader.open(container, IStorage::eAccessRead, false, kMaxPartSize))
            exercise(reader);
    }
    {
        FileContainerItemStorage item;
        if (item.open(FileName(colonFolder + "f.ctr<a"), IStorage::eAccessRead, IStorage::eLockNone)) {
            drain(item, 1 << 20);
            item.seek64(3, IStorage::eSeekEnd);
            drain(item, 16);
        }
    }
    {
        // The metadata writer on the same bytes; it may change the files, which are written anew
        // for every input.
        FileContainerStorage writer;
        if (writer.open(container, IStorage::eAccessReadWrite, false, 4096)) {
            writer.updateMetadata(7, "fuzz");
            exercise(writer);
        }
    }
}

} // namespace ContainerFuzz
