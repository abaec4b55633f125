#pragma once
// FileContainer: recognising multi-part container files, the core library's own format that
// bundles named items into one logical byte stream spread over part files (Styles.ctr,
// Styles.part1, ...). A file name addresses an item with a container sub-path: "<name" or "<<id>".
//
// Container files come from outside: every count, offset and length read from one is checked
// against the stream before it sizes an allocation or a read, and a malformed file is refused with
// false. FileContainerStorage reads the items.
#include <string>
#include <vector>

namespace Orvo::Vosk {

class FileName;

class FileContainer {
public:
    // A raw 256-byte metadata header.
    struct tMetaHeader {
        unsigned char bytes[256];
    };

    // The name of a container's own top level, "/\/\".
    static const char* const INVALID_ENTRY;

    // Whether the file `name` is a container: it begins with a metadata header or with a TOC
    // header. With `headers`, the chain of metadata headers at its start is appended to it.
    static bool isContainerFile(const FileName& name, std::vector<tMetaHeader>* headers);
    // Whether `name` is a container that holds the (non-empty) item of `subpath`.
    static bool isContainerFileContent(const FileName& name, const std::string& subpath);
};

} // namespace Orvo::Vosk
