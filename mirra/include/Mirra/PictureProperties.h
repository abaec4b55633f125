#pragma once
// PictureProperties: how a picture is meant to be drawn. Whether its alpha channel matters, how a
// strip of animation frames is laid out, and which borders stay fixed when it is stretched over a
// larger rectangle in nine parts.
//
// Every setter stores its value and then calls propertiesChanged, a hook that does nothing here.
// The fields are public: resource caches order pictures by them, and `read` fills them directly.
// The fixed top and bottom borders count only while the picture is vertically resizable, left and
// right only while it is horizontally resizable.
#include <cstdint>

namespace Orvo::Vosk {
class Stream;
}

namespace Orvo::Mirra {

class PictureProperties {
public:
    // Layout of the animation frames. Every value other than eOrientationVertical counts as side
    // by side; other values are kept as given.
    enum eOrientation : uint32_t {
        eOrientationVertical = 1,   // frames stacked top to bottom, each of the full width
        eOrientationHorizontal = 2, // frames side by side, left to right, each of the full height
    };
    // Bits of m_uFlags.
    enum : uint32_t { eVertResizable = 1, eHorzResizable = 2 };

    PictureProperties() = default;
    PictureProperties(const PictureProperties&) = default;
    PictureProperties& operator=(const PictureProperties&) = default;
    virtual ~PictureProperties();

    virtual void setAlphaChannel(bool alpha);
    // Orientation 2 for true, 1 for false.
    virtual void setHorizontalAnimation(bool horizontal);
    virtual void setAnimationOrientation(eOrientation orientation);
    // 0 and 1 both mean a single frame.
    virtual void setNumAnimations(unsigned count);
    // Set or clear the own bit of m_uFlags, keep the other.
    virtual void setVertResizable(bool resizable);
    virtual void setHorzResizable(bool resizable);
    virtual void setFixedTop(int pixels);
    virtual void setFixedBottom(int pixels);
    virtual void setFixedLeft(int pixels);
    virtual void setFixedRight(int pixels);

    // The 33-byte properties record in the stream's byte order: version (uint32, written as 1,
    // ignored when read), alpha flag (1 byte), orientation, frame count, resize flags (uint32
    // each), fixed top, bottom, left, right (int32 each). `read` stores the fields directly, calls
    // propertiesChanged once and answers true; `write` answers true. Neither looks at the
    // stream's state.
    virtual bool read(Vosk::Stream& stream);
    virtual bool write(Vosk::Stream& stream);

    // Called after every change; does nothing here.
    virtual void propertiesChanged();

    bool isVertResizable() const { return (m_uFlags & eVertResizable) != 0; }
    bool isHorzResizable() const { return (m_uFlags & eHorzResizable) != 0; }
    // The fixed borders that take effect: 0 on an axis that is not resizable.
    int effectiveFixedTop() const { return isVertResizable() ? m_iFixedTop : 0; }
    int effectiveFixedBottom() const { return isVertResizable() ? m_iFixedBottom : 0; }
    int effectiveFixedLeft() const { return isHorzResizable() ? m_iFixedLeft : 0; }
    int effectiveFixedRight() const { return isHorzResizable() ? m_iFixedRight : 0; }

    bool m_bAlphaChannel = false;
    eOrientation m_eOrientation = eOrientationVertical;
    uint32_t m_uNumAnimations = 0;
    uint32_t m_uFlags = 0;
    int32_t m_iFixedTop = 0;
    int32_t m_iFixedBottom = 0;
    int32_t m_iFixedLeft = 0;
    int32_t m_iFixedRight = 0;
};

} // namespace Orvo::Mirra
