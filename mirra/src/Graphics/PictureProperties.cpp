/*
 * Holds the setters of a picture's properties and their binary form in a stream. Each setter
 * stores its value and then calls propertiesChanged, even when the value is the same as before.
 * read fills the same fields directly and calls it once at the end, while write changes nothing
 * and does not call it. read and write must keep the same field order and widths, since the stream
 * carries no field names.
 */
#include <Mirra/PictureProperties.h>

#include <Vosk/Stream.h>

namespace Orvo::Mirra {

PictureProperties::~PictureProperties() = default;

void PictureProperties::setAlphaChannel(bool alpha)
{
    m_bAlphaChannel = alpha;
    propertiesChanged();
}

void PictureProperties::setHorizontalAnimation(bool horizontal)
{
    m_eOrientation = horizontal ? eOrientationHorizontal : eOrientationVertical;
    propertiesChanged();
}

void PictureProperties::setAnimationOrientation(eOrientation orientation)
{
    m_eOrientation = orientation;
    propertiesChanged();
}

void PictureProperties::setNumAnimations(unsigned count)
{
    m_uNumAnimations = count;
    propertiesChanged();
}

void PictureProperties::setVertResizable(bool resizable)
{
    // Sets or clears this one bit and keeps the other flags, as setHorzResizable does with its own
    // bit in the same word.
    m_uFlags = resizable ? (m_uFlags | eVertResizable) : (m_uFlags & ~uint32_t(eVertResizable));
    propertiesChanged();
}

void PictureProperties::setHorzResizable(bool resizable)
{
    m_uFlags = resizable ? (m_uFlags | eHorzResizable) : (m_uFlags & ~uint32_t(eHorzResizable));
    propertiesChanged();
}

void PictureProperties::setFixedTop(int pixels)
{
    m_iFixedTop = pixels;
    propertiesChanged();
}

void PictureProperties::setFixedBottom(int pixels)
{
    m_iFixedBottom = pixels;
    propertiesChanged();
}

void PictureProperties::setFixedLeft(int pixels)
{
    m_iFixedLeft = pixels;
    propertiesChanged();
}

void PictureProperties::setFixedRight(int pixels)
{
    m_iFixedRight = pixels;
    propertiesChanged();
}

bool PictureProperties::read(Vosk::Stream& stream)
{
    // The version word is consumed only to reach the fields after it; its value selects no other
    // layout.
    stream.readU32(); // version
    m_bAlphaChannel = stream.readBoolean();
    m_eOrientation = static_cast<eOrientation>(stream.readU32());
    m_uNumAnimations = stream.readU32();
    m_uFlags = stream.readU32();
    m_iFixedTop = stream.readS32();
    m_iFixedBottom = stream.readS32();
    m_iFixedLeft = stream.readS32();
    m_iFixedRight = stream.readS32();
    // Called after the last field, so whatever reacts to the change sees the complete new set.
    propertiesChanged();
    return true;
}

bool PictureProperties::write(Vosk::Stream& stream)
{
    // The version word that read skips.
    stream.writeU32(1);
    stream.writeBoolean(m_bAlphaChannel);
    stream.writeU32(m_eOrientation);
    stream.writeU32(m_uNumAnimations);
    stream.writeU32(m_uFlags);
    stream.writeS32(m_iFixedTop);
    stream.writeS32(m_iFixedBottom);
    stream.writeS32(m_iFixedLeft);
    stream.writeS32(m_iFixedRight);
    return true;
}

void PictureProperties::propertiesChanged() {}

} // namespace Orvo::Mirra
