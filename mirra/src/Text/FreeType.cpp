/*
 * Turns a font source and a size into a render cache. A request first finds or registers the
 * source, then gets the live cache for that size or a new one built on a freshly opened face.
 */
#include "Text/FreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Orvo::Mirra::DETAIL {

namespace {

void releaseFace(FT_FaceRec_* face)
{
    // FT_Done_Face returns an error code; the wrapper drops it, so that the face pointer has a
    // deleter returning nothing.
    FT_Done_Face(face);
}

} // namespace

FreeType::FreeType()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0 && library)
        m_pLibrary = FTLibraryPtr(library, [](FT_LibraryRec_* l) { FT_Done_FreeType(l); });
}

FreeType::~FreeType() = default;

std::shared_ptr<FTRenderCache> FreeType::createRenderCache(const FTFontKey& key, const FTSizeKey& size,
                                                           FTFontBytes bytes)
{
    auto found = m_mapFonts.find(key);
    if (found != m_mapFonts.end())
        return generateFontFace(found->second, size);
    // Tested before addFont, so that a source without bytes leaves no empty entry that would shut
    // out bytes given later.
    if (bytes.size == 0)
        return nullptr;
    return generateFontFace(addFont(key, std::move(bytes)), size);
}

FTFontData& FreeType::addFont(const FTFontKey& key, FTFontBytes bytes)
{
    auto found = m_mapFonts.find(key);
    if (found != m_mapFonts.end())
        return found->second;
    FTFontData& font = m_mapFonts[key];
    font.bytes = std::move(bytes);
    return font;
}

std::shared_ptr<FTRenderCache> FreeType::generateFontFace(FTFontData& font, const FTSizeKey& size)
{
    auto entry = font.sizes.find(size);
    if (entry != font.sizes.end()) {
        if (std::shared_ptr<FTRenderCache> live = entry->second.lock())
            return live;
        // The cache has expired. Its entry goes now, so a failure below leaves none behind.
        font.sizes.erase(entry);
    }
    if (!m_pLibrary || font.bytes.size == 0)
        return nullptr;

    FT_Face rawFace = nullptr;
    // FreeType reads from this buffer without copying it, so the bytes must outlive the face; the
    // cache gets them together with the face.
    if (FT_New_Memory_Face(m_pLibrary.get(), font.bytes.data.get(), static_cast<FT_Long>(font.bytes.size), 0,
                           &rawFace) != 0)
        return nullptr;
    // Owned from here on, so each early return below closes the face.
    FTRenderCache::FacePtr face(rawFace, &releaseFace);
    // The metrics divide by the units per EM, which faces without scalable outlines do not have.
    if (face->units_per_EM == 0)
        return nullptr;
    // A width of 0 makes FreeType use the height for both, so size.first is the pixel height.
    if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0 ||
        FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(size.first)) != 0)
        return nullptr;

    auto cache = std::make_shared<FTRenderCache>(m_pLibrary, font.bytes, std::move(face), size);
    font.sizes[size] = cache;
    return cache;
}

} // namespace Orvo::Mirra::DETAIL
