#include "Vosk/GetTextLoader.h"

#include "Common/RegularFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace Orvo::Vosk {

char GetTextLoader::s_Locale[16] = {};

namespace {

constexpr uint32_t kMagic = 0x950412DE;
constexpr uint32_t kMagicSwapped = 0xDE120495; // the magic of a file in the other byte order
constexpr uint64_t kEntrySize = 8;             // {length, offset} of one text

// Bounds-checked reads from an MO file held in memory.
class MOReader {
public:
    MOReader(const unsigned char* data, size_t size) : m_pData(data), m_uSize(size) {}

    void setBigEndian(bool bigEndian) { m_bBigEndian = bigEndian; }

    bool contains(uint64_t offset, uint64_t length) const
    {
        return offset <= m_uSize && length <= m_uSize - offset;
    }

    bool word(uint64_t offset, uint32_t& value) const
    {
        if (!contains(offset, 4))
            return false;
        const unsigned char* p = m_pData + offset;
        value = m_bBigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                             : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        return true;
    }

    // The text described by the table entry at `entry`, up to its first NUL.
    bool text(uint64_t entry, std::string& out) const
    {
        uint32_t length = 0, offset = 0;
        if (!word(entry, length) || !word(entry + 4, offset) || !contains(offset, length))
            return false;
        const char* begin = reinterpret_cast<const char*>(m_pData + offset);
        const void* nul = std::memchr(begin, '\0', length);
        out.assign(begin, nul ? static_cast<const char*>(nul) - begin : length);
        return true;
    }

private:
    const unsigned char* m_pData;
    size_t m_uSize;
    bool m_bBigEndian = false;
};

} // namespace

bool GetTextLoader::loadDomain(const unsigned char* data, size_t size)
{
    if (!data)
        return false;
    MOReader reader(data, size);
    uint32_t magic = 0;
    if (!reader.word(0, magic) || (magic != kMagic && magic != kMagicSwapped))
        return false;
    reader.setBigEndian(magic == kMagicSwapped);

    uint32_t revision = 0, count = 0, sources = 0, translations = 0;
    if (!reader.word(4, revision) || revision != 0 || !reader.word(8, count) || !reader.word(12, sources) ||
        !reader.word(16, translations))
        return false;
    // Both tables must lie in the file, which also ends a load with an absurd count at once.
    if (!reader.contains(sources, count * kEntrySize) || !reader.contains(translations, count * kEntrySize))
        return false;

    std::map<std::string, std::string> texts;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t sourceLength = 0;
        reader.word(sources + kEntrySize * i, sourceLength);
        if (sourceLength == 0)
            continue; // the header entry
        std::string key, value;
        if (!reader.text(sources + kEntrySize * i, key) || !reader.text(translations + kEntrySize * i, value))
            return false;
        if (!key.empty())
            texts[std::move(key)] = std::move(value);
    }
    for (auto& [key, value] : texts)
        m_collTexts[key] = std::move(value);
    return true;
}

bool GetTextLoader::loadFile(const char* path)
{
    if (!path)
        return false;
    std::vector<unsigned char> bytes;
    switch (readRegularFile(path, kMaxCatalogueBytes, bytes)) {
    case FileRead::Read:
        return loadDomain(bytes.data(), bytes.size());
    case FileRead::TooLarge:
        std::fprintf(stderr, "Translations: %s is larger than %zu MiB: it is not read\n", path,
                     kMaxCatalogueBytes >> 20);
        return false;
    case FileRead::Unreadable:
        break;
    }
    return false;
}

CharSequence GetTextLoader::getLoadedText(const char* key) const
{
    if (!key)
        return CharSequence();
    auto it = m_collTexts.find(key);
    return it != m_collTexts.end() ? CharSequence(it->second) : CharSequence(key);
}

const char* getLocaleIdentifier(const char* name)
{
    static const struct {
        const char* prefix;
        const char* code;
    } kPrefixes[] = {
        {"ja", "JPN"},  {"jp", "JPN"}, {"fr", "FRA"}, {"de", "DEU"},
        {"ger", "DEU"}, {"it", "ITA"}, {"es", "SPA"}, {"sp", "SPA"},
    };
    if (name)
        for (const auto& entry : kPrefixes)
            if (strncasecmp(name, entry.prefix, std::strlen(entry.prefix)) == 0)
                return entry.code;
    return "ENG";
}

} // namespace Orvo::Vosk
