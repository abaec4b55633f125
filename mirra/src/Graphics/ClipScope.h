#pragma once
// ClipScope: narrows a picture's clip to a rectangle (within its current clip while clipping is
// on) for the length of a drawing call, and puts the origin and the clip back on the way out.
#include <Mirra/Picture.h>

namespace Orvo::Mirra::DETAIL {

class ClipScope {
public:
    ClipScope(Picture& picture, Vosk::Rect clip)
        : m_picture(picture), m_origin(picture.getOrigin()), m_bClipping(picture.isClipping()),
          m_clip(picture.getClipRect())
    {
        picture.setClipRect(m_bClipping ? clip.intersected(m_clip) : clip);
    }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
    ~ClipScope()
    {
        m_picture.setOrigin(m_origin);
        if (m_bClipping)
            m_picture.setClipRect(m_clip);
        else
            m_picture.resetClipRect();
    }

private:
    Picture& m_picture;
    Vosk::Point m_origin;
    bool m_bClipping;
    Vosk::Rect m_clip;
};

} // namespace Orvo::Mirra::DETAIL
