#pragma once
// A test-side writer of multi-part container files: metadata headers and TOC blocks with their
// items, laid out byte by byte, so that tests build the containers they read (the library itself
// writes no TOCs). Offsets of the parts it lays out are kept for tests that damage a file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ContainerTest {

struct Item {
    std::string name; // ASCII; written as UTF-16
    std::string data;
    uint32_t id = 0;
    uint32_t version = 0;
    uint64_t attributeA = 0;
    uint64_t attributeB = 0;
};

struct Toc {
    std::vector<Item> items;
    uint32_t version = 2; // 1 gives 640-byte header and records, any other 160
    bool idMap = false;   // the map is sorted by id, as the format asks
};

class ContainerWriter {
public:
    static constexpr const char* kMetaMarker = "/\\ OV FC MTD  /\\";
    static constexpr const char* kTocMarker = "/\\ OV FC TOC  /\\";

    // A metadata header of `kind` followed by `payload`; returns its offset.
    size_t addMetaHeader(uint32_t kind, const std::string& payload = std::string(), uint32_t tag = 0,
                         uint32_t partCount = 0, const std::string& description = std::string())
    {
        const size_t at = m_bytes.size();
        std::string header(256, '\0');
        header.replace(0, 16, kMetaMarker);
        for (size_t i = 0; i < description.size() && i < 32; ++i)
            header[66 + 2 * i] = description[i];
        putU32(header, 132, kind);
        putU32(header, 136, tag);
        putU32(header, 144, partCount);
        putU32(header, 148, static_cast<uint32_t>(payload.size()));
        m_bytes += header + payload;
        return at;
    }
    size_t addPartCount(uint32_t count, uint32_t tag = 0)
    {
        return addMetaHeader(2, std::string(), tag, count);
    }

    // A TOC block; returns its header's offset. `recordsAt` and `dataAt` receive where its entry
    // records and its data area begin.
    size_t addToc(const Toc& toc, size_t* recordsAt = nullptr, size_t* dataAt = nullptr)
    {
        const size_t h = toc.version == 1 ? 640 : 160;
        const size_t at = m_bytes.size();
        std::string data;
        std::vector<uint64_t> offsets;
        for (const Item& item : toc.items) {
            offsets.push_back(data.size());
            data += item.data;
        }
        std::string header(h, '\0');
        putU32(header, 0, toc.version);
        putU64(header, 8, 0xF0F0F0F0F0F0F0F0ull);
        putU32(header, 16, static_cast<uint32_t>(toc.items.size()));
        putU32(header, 20, toc.idMap ? 1 : 0);
        putU64(header, 24, data.size());
        header.replace(32, 16, kTocMarker);
        m_bytes += header;
        if (toc.idMap) {
            std::vector<std::pair<uint32_t, uint32_t>> pairs; // {id, slot}
            for (size_t i = 0; i < toc.items.size(); ++i)
                pairs.emplace_back(toc.items[i].id, static_cast<uint32_t>(i));
            std::sort(pairs.begin(), pairs.end());
            for (const auto& [id, slot] : pairs) {
                std::string pair(8, '\0');
                putU32(pair, 0, slot);
                putU32(pair, 4, id);
                m_bytes += pair;
            }
        }
        if (recordsAt)
            *recordsAt = m_bytes.size();
        for (size_t i = 0; i < toc.items.size(); ++i) {
            const Item& item = toc.items[i];
            std::string record(h, '\0');
            putU64(record, 0, offsets[i]);
            putU32(record, 8, item.id);
            putU32(record, 12, item.version);
            putU64(record, 16, item.attributeA);
            putU64(record, 24, item.attributeB);
            for (size_t c = 0; c < item.name.size() && 32 + 2 * c + 1 < h; ++c)
                record[32 + 2 * c] = item.name[c];
            m_bytes += record;
        }
        std::string end(h, '\0');
        putU64(end, 0, data.size());
        m_bytes += end;
        if (dataAt)
            *dataAt = m_bytes.size();
        m_bytes += data;
        return at;
    }

    void addRaw(const std::string& bytes) { m_bytes += bytes; }
    std::string& bytes() { return m_bytes; }

    static void putU32(std::string& s, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(v >> (8 * i));
    }
    static void putU64(std::string& s, size_t at, uint64_t v)
    {
        putU32(s, at, static_cast<uint32_t>(v));
        putU32(s, at + 4, static_cast<uint32_t>(v >> 32));
    }

private:
    std::string m_bytes;
};

// Writes `bytes` to the POSIX path `path`.
inline bool writeFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// Splits `bytes` into part files: the first `sizes` bytes go to `base` + `extension`, the
// following ones to `base`.part1, .part2, ..., the rest to the last part.
inline bool writeParts(const std::string& base, const std::string& extension, const std::string& bytes,
                       const std::vector<size_t>& sizes)
{
    size_t at = 0;
    for (size_t i = 0; i <= sizes.size(); ++i) {
        const size_t length = i < sizes.size() ? sizes[i] : bytes.size() - at;
        const std::string path = i == 0 ? base + extension : base + ".part" + std::to_string(i);
        if (!writeFile(path, bytes.substr(at, length)))
            return false;
        at += length;
    }
    return true;
}

} // namespace ContainerTest
