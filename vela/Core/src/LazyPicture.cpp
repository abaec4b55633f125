/*
 * Keeps one picture per scale and makes a missing one when resolve is asked for it. The factory
 * gets the first try at the wanted scale; failing that, the picture for scale 1.0 is found or made
 * and a scaled copy of it is stored.
 */
#include "Vela/LazyPicture.h"

#include <Mirra/Picture.h>

namespace Orvo::Vela {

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
            // Taken before the move below empties made; the map owns the picture from then on.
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
        // Nothing is stored on failure, so the next call asks the factory again.
        if (!made)
            return nullptr;
        base = m_collPictures.emplace(1.0f, std::move(made)).first;
    }
    tPicturePtr scaled = base->second->cloneAndScale(scale, Mirra::Picture::eSamplingNearest);
    const Mirra::Picture* result = scaled.get();
    m_collPictures.emplace(scale, std::move(scaled));
    return result;
}

} // namespace Orvo::Vela
