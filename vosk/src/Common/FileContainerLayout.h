#pragma once
// The byte layout of multi-part container files, shared by the container probe and the container
// storage: field offsets of the metadata and TOC headers and of the entry records, little-endian
// field readers and writers, and the UTF-16 texts of names and descriptions.
#include <cstdint>
#include <cstring>
#include <string>

#include <boost/locale/encoding_utf.hpp>

namespace Orvo::Vosk::ContainerLayout {

constexpr char kMetaMarker[] = "/\\ OV FC MTD  /\\";
constexpr char kTocMarker[] = "/\\ OV FC TOC  /\\";
constexpr size_t kMarkerSize = 16;

// Metadata header.
constexpr size_t kMetaHeaderSize = 256;
constexpr size_t kMetaDescription = 66;
constexpr size_t kMetaDescriptionUnits = 32; // before the ending zero unit
constexpr size_t kMetaKind = 132;
constexpr size_t kMetaTag = 136;
constexpr size_t kMetaPartCount = 144;
constexpr size_t kMetaPayloadSize = 148;
constexpr uint32_t kMetaKindDescription = 1;
constexpr uint32_t kMetaKindPartCount = 2;
// Payload sizes are below 2^31; a larger one is not a header of this format.
constexpr uint32_t kMaxPayloadSize = 0x7FFFFFFFu;

// TOC header; entry records have the header's size.
constexpr size_t kTocHeaderSize = 160;
constexpr size_t kTocHeaderSizeV1 = 640;
constexpr size_t kTocVersion = 0;
constexpr size_t kTocZero = 4;
constexpr size_t kTocFiller = 8;
constexpr size_t kTocEntryCount = 16;
constexpr size_t kTocFlags = 20;
constexpr size_t kTocDataSize = 24;
constexpr size_t kTocMarkerOffset = 32;
constexpr uint32_t kTocFlagIdMap = 1;
constexpr uint64_t kTocFillerValue = 0xF0F0F0F0F0F0F0F0ull;
constexpr size_t kIdMapPairSize = 8;

// Entry record.
constexpr size_t kEntryDataOffset = 0;
constexpr size_t kEntryId = 8;
constexpr size_t kEntryVersion = 12;
constexpr size_t kEntryAttributeA = 16;
constexpr size_t kEntryAttributeB = 24;
constexpr size_t kEntryName = 32;

// The record size of a TOC of that version.
constexpr size_t recordSize(uint32_t version)
{
    return version == 1 ? kTocHeaderSizeV1 : kTocHeaderSize;
}

inline uint32_t getU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t getU64(const unsigned char* p)
{
    return uint64_t(getU32(p)) | uint64_t(getU32(p + 4)) << 32;
}

inline void putU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline bool hasMetaMarker(const unsigned char* block)
{
    return std::memcmp(block, kMetaMarker, kMarkerSize) == 0;
}

// Whether the first 160 bytes at `p` make a valid TOC header.
inline bool isTocHeader(const unsigned char* p)
{
    return getU32(p + kTocZero) == 0 && getU64(p + kTocFiller) == kTocFillerValue &&
           std::memcmp(p + kTocMarkerOffset, kTocMarker, kMarkerSize) == 0;
}

// The UTF-8 form of the little-endian UTF-16 text of at most `maxUnits` units at `p`, ended by a
// zero unit or by the limit. Invalid sequences are dropped.
inline std::string utf16ToUtf8(const unsigned char* p, size_t maxUnits)
{
    std::u16string units;
    for (size_t i = 0; i < maxUnits; ++i) {
        const char16_t unit = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return boost::locale::conv::utf_to_utf<char>(units);
}

// Writes the UTF-16 form of `text`, at most `maxUnits` units, then a zero unit, at `p`.
inline void putUtf16(unsigned char* p, const std::string& text, size_t maxUnits)
{
    std::u16string units = boost::locale::conv::utf_to_utf<char16_t>(text);
    if (units.size() > maxUnits) {
        units.resize(maxUnits);
        if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00)
            units.pop_back(); // never keep half of a pair
    }
    units.push_back(0);
    for (size_t i = 0; i < units.size(); ++i) {
        p[2 * i] = static_cast<unsigned char>(units[i]);
        p[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
}

} // namespace Orvo::Vosk::ContainerLayout
