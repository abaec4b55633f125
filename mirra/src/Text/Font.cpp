// Font creation and the render cache per backing scale.
#include <Mirra/Font.h>
#include <Mirra/ResourceFacade.h>

#include <Vosk/FileStorage.h>
#include <Vosk/MappedFile.h>
#include <Vosk/Stream.h>
#include <Vosk/ToStdVectorRaw.h>

#include <cmath>
#include <cstdio>

#include "Text/FreeType.h"

namespace Orvo::Mirra {

namespace {

DETAIL::FTFontKey fontKey(uint32_t resourceNumber, const std::string& name)
{
    if (resourceNumber != 0)
        return DETAIL::FTFontKey(static_cast<unsigned>(resourceNumber));
    return DETAIL::FTFontKey(name);
}

// A face reads its bytes for as long as a render cache of its source lives, which is the
// program's run: a font file is mapped, so that those bytes are pages of the file rather than a
// copy in the program's memory. The fonts mapped come from the installed bundle's resource map
// and the skin's folder, which nothing changes while the program runs (a file truncated while
// mapped would raise SIGBUS at the next glyph read past its end). Other sources are copied.
DETAIL::FTFontBytes mappedBytes(std::shared_ptr<const Vosk::MappedFile> file)
{
    const uint8_t* first = file->data();
    const size_t size = file->size();
    return {std::shared_ptr<const uint8_t>(std::move(file), first), size};
}

DETAIL::FTFontBytes copiedBytes(std::vector<uint8_t> bytes)
{
    auto copy = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return {std::shared_ptr<const uint8_t>(copy, copy->data()), copy->size()};
}

} // namespace

Font::Font() = default;

Font::Font(const CreateData& data)
{
    create(data);
}

Font::Font(Vosk::Stream& stream, const CreateData& data)
{
    create(stream, data);
}

Font::~Font() = default;

bool Font::create(const CreateData& data)
{
    if (!m_mapCaches.empty() || data.resourceNumber == 0 || !data.engine)
        return false;
    if (std::shared_ptr<const Vosk::MappedFile> file =
            ResourceFacade::mapResource(data.resourceNumber, "TTFd"))
        return allocateFont(data, mappedBytes(std::move(file)));
    std::unique_ptr<Vosk::Stream> stream(
        ResourceFacade::getResource(data.resourceNumber, "TTFd", Vosk::Endian::eLittleEndian));
    if (!stream)
        return false;
    boost::optional<std::vector<uint8_t>> bytes = Vosk::toStdVectorRaw<uint8_t>(*stream);
    if (!bytes)
        return false;
    return allocateFont(data, copiedBytes(std::move(*bytes)));
}

bool Font::create(Vosk::Stream& stream, const CreateData& data)
{
    if (!m_mapCaches.empty() || !data.engine)
        return false;
    bool tooLarge = false;
    boost::optional<DETAIL::FTFontBytes> bytes;
    if (const auto* file = dynamic_cast<const Vosk::FileStorage*>(stream.getStorage())) {
        if (std::shared_ptr<const Vosk::MappedFile> mapped = file->map(kMaxFileBytes, &tooLarge))
            bytes = mappedBytes(std::move(mapped));
    } else if (auto copy = Vosk::toStdVectorRaw<uint8_t>(stream, kMaxFileBytes, &tooLarge)) {
        bytes = copiedBytes(std::move(*copy));
    }
    if (tooLarge)
        std::fprintf(stderr, "Fonts: %s is larger than %zu MiB: it is not read\n", data.name.c_str(),
                     kMaxFileBytes >> 20);
    if (!bytes)
        return false;
    return allocateFont(data, std::move(*bytes));
}

bool Font::allocateFont(const CreateData& data, DETAIL::FTFontBytes bytes)
{
    m_pEngine = data.engine;
    m_uResourceNumber = data.resourceNumber;
    m_strName = data.name;
    m_iSize = data.size;
    m_bUnderline = (data.flags & kFlagUnderline) != 0;
    m_bHinting = (data.flags & kFlagHinting) != 0;
    std::shared_ptr<DETAIL::FTRenderCache> cache = m_pEngine->createRenderCache(
        fontKey(m_uResourceNumber, m_strName), {m_iSize, m_bHinting}, std::move(bytes));
    if (!cache)
        return false;
    m_mapCaches[1.0f] = std::move(cache);
    return true;
}

void Font::setBackingScaleFactor(float scale) const
{
    if (scale == m_fScale)
        return;
    m_fScale = scale;
    if (m_mapCaches.count(scale) || !m_pEngine)
        return;
    const int pixelSize = static_cast<int>(std::lroundf(static_cast<float>(m_iSize) * scale));
    std::shared_ptr<DETAIL::FTRenderCache> cache =
        m_pEngine->createRenderCache(fontKey(m_uResourceNumber, m_strName), {pixelSize, m_bHinting}, {});
    if (cache)
        m_mapCaches[scale] = std::move(cache);
}

DETAIL::FTRenderCache* Font::getRenderCache() const
{
    auto found = m_mapCaches.find(m_fScale);
    return found == m_mapCaches.end() ? nullptr : found->second.get();
}

const DETAIL::FTCharBitmap* Font::glyphOf(DETAIL::FTRenderCache* cache, char32_t codePoint) const
{
    return cache ? cache->getCharBitmap(codePoint) : nullptr;
}

} // namespace Orvo::Mirra
