#include "Vela/LazyPicture.h"

#include <algorithm>
#include <cmath>

#include <Mirra/Picture.h>

namespace Orvo::Vela {

namespace {

// Nearest-neighbour copy of `base` at `scale`: each pixel takes the source pixel that holds its
// centre mapped back; the frame layout and the fixed borders (scaled, rounded) come along.
std::shared_ptr<const Mirra::Picture> scaledCopy(const Mirra::Picture& base, float scale)
{
    auto copy = std::make_shared<Mirra::Picture>();
    copy->setAlphaChannel(base.m_bAlphaChannel);
    copy->setAnimationOrientation(base.m_eOrientation);
    copy->setNumAnimations(base.m_uNumAnimations);
    copy->setVertResizable((base.m_uFlags & Mirra::PictureProperties::eVertResizable) != 0);
    copy->setHorzResizable((base.m_uFlags & Mirra::PictureProperties::eHorzResizable) != 0);
    copy->setFixedTop(int(std::lroundf(float(base.m_iFixedTop) * scale)));
    copy->setFixedBottom(int(std::lroundf(float(base.m_iFixedBottom) * scale)));
    copy->setFixedLeft(int(std::lroundf(float(base.m_iFixedLeft) * scale)));
    copy->setFixedRight(int(std::lroundf(float(base.m_iFixedRight) * scale)));
    const long w = std::lroundf(float(base.getWidth()) * scale);
    const long h = std::lroundf(float(base.getHeight()) * scale);
    if (w <= 0 || h <= 0 || !base.getData() || !copy->setSize(int(w), int(h), true))
        return copy;
    const uint32_t* src = base.getData();
    uint32_t* dst = copy->getData();
    for (long y = 0; y < h; ++y) {
        const long sy = std::min<long>(base.getHeight() - 1, long((float(y) + 0.5f) / scale));
        for (long x = 0; x < w; ++x) {
            const long sx = std::min<long>(base.getWidth() - 1, long((float(x) + 0.5f) / scale));
            dst[y * w + x] = src[sy * base.getWidth() + sx];
        }
    }
    return copy;
}

} // namespace

LazyPicture::LazyPicture(tPicturePtr picture)
{
    if (picture)
        m_collPictures.emplace(1.0f, std::move(picture));
}

const Mirra::Picture* LazyPicture::resolve(float scale) const
{
    if (auto it = m_collPictures.find(scale); it != m_collPictures.end())
        return it->second.get();
    if (m_fnFactory) {
        if (tPicturePtr made = m_fnFactory(scale)) {
            const Mirra::Picture* result = made.get();
            m_collPictures.emplace(scale, std::move(made));
            return result;
        }
    }
    auto base = m_collPictures.find(1.0f);
    if (base == m_collPictures.end()) {
        if (!m_fnFactory)
            return nullptr;
        tPicturePtr made = m_fnFactory(1.0f);
        if (!made)
            return nullptr;
        base = m_collPictures.emplace(1.0f, std::move(made)).first;
    }
    tPicturePtr scaled = scaledCopy(*base->second, scale);
    const Mirra::Picture* result = scaled.get();
    m_collPictures.emplace(scale, std::move(scaled));
    return result;
}

} // namespace Orvo::Vela
