#pragma once
// FreeType: the font engine's state. The FreeType library, and the table of font sources (resource
// number or name) with their bytes and the render caches made for them, by (pixel size, hinting).
// Entries stay until the engine goes; the size table holds weak references, so a render cache
// lives as long as some font holds it. Main thread only.
#include "Text/FTRenderCache.h"

#include <boost/functional/hash.hpp>
#include <boost/variant.hpp>

#include <string>
#include <unordered_map>

namespace Orvo::Mirra::DETAIL {

using FTFontKey = boost::variant<unsigned, std::string>;

struct FTFontData {
    FTFontBytes bytes;
    std::unordered_map<FTSizeKey, std::weak_ptr<FTRenderCache>, boost::hash<FTSizeKey>> sizes;
};

class FreeType {
public:
    // FT_Init_FreeType; a failed start leaves no library, and every face creation then fails.
    FreeType();
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
    ~FreeType();

    // The cache of the source at (size, hinting). An unknown source is registered with `bytes`;
    // for a known one `bytes` are not used. Empty for an unknown source without bytes or when no
    // face can be made.
    std::shared_ptr<FTRenderCache> createRenderCache(const FTFontKey& key, const FTSizeKey& size,
                                                     FTFontBytes bytes);
    // The entry of the source; the first registration's bytes stay.
    FTFontData& addFont(const FTFontKey& key, FTFontBytes bytes);
    // The live cache of the entry at (size, hinting), or a new one. Empty when the face cannot be
    // made, or has no scalable outlines (its units per EM are 0).
    std::shared_ptr<FTRenderCache> generateFontFace(FTFontData& font, const FTSizeKey& size);

    bool hasLibrary() const { return static_cast<bool>(m_pLibrary); }

private:
    FTLibraryPtr m_pLibrary;
    std::unordered_map<FTFontKey, FTFontData, boost::hash<FTFontKey>> m_mapFonts;
};

} // namespace Orvo::Mirra::DETAIL
