// Picture::cloneAndScale: a scaled copy of a picture, smooth (vImage) or nearest neighbour (IPP).
#include <Mirra/Picture.h>

#include <Accelerate/Accelerate.h>
#include <ipp.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace Orvo::Mirra {

namespace {

struct AlignedFree {
    void operator()(void* p) const { std::free(p); }
};

// Runs the IPP steps in their required order: query sizes, initialise the spec, query the work
// buffer, resize. Both images are four bytes a pixel with no padding between rows, so each step is
// width * 4.
void scaleNearest(const uint8_t* src, IppiSize srcSize, uint8_t* dst, IppiSize dstSize)
{
    int specSize = 0, initSize = 0, bufferSize = 0;
    ippiResizeGetSize_8u(srcSize, dstSize, ippNearest, 0, &specSize, &initSize);
    // The initialisation buffer is part of the sequence; nearest-neighbour initialisation does not use it.
    const std::vector<Ipp8u> init(size_t(std::max(initSize, 0)));
    // aligned_alloc needs a size that is a multiple of the alignment, so this rounds up to 64: 100
    // gives 163 / 64 * 64 = 128, and a size of 0 still gives 64.
    const size_t specBytes = (size_t(std::max(specSize, 1)) + 63) / 64 * 64;
    const std::unique_ptr<void, AlignedFree> spec(std::aligned_alloc(64, specBytes));
    if (!spec)
        throw std::bad_alloc();
    auto* resize = static_cast<IppiResizeSpec_32f*>(spec.get());
    ippiResizeNearestInit_8u(srcSize, dstSize, resize);
    // Reads the initialised spec, so it has to follow the call above; 4 is the channel count of
    // the C4R resize.
    ippiResizeGetBufferSize_8u(resize, dstSize, 4, &bufferSize);
    std::vector<Ipp8u> buffer(size_t(std::max(bufferSize, 0)));
    ippiResizeNearest_8u_C4R(src, srcSize.width * 4, dst, dstSize.width * 4, IppiPoint{0, 0}, dstSize, resize,
                             buffer.data());
}

} // namespace

// Always answers a picture: when the scaled size is refused or the source has no pixels, the copy
// has the properties but no scaled image.
std::unique_ptr<Picture> Picture::cloneAndScale(float factor, Sampling sampling) const
{
    auto copy = std::make_unique<Picture>();
    copy->m_bAlphaChannel = m_bAlphaChannel;
    copy->m_eOrientation = m_eOrientation;
    copy->m_uNumAnimations = m_uNumAnimations;
    copy->m_uFlags = m_uFlags;

    // Halves round away from zero: 5 * 0.5 gives 3. A side that rounds to 0 is refused below.
    const long width = std::lroundf(float(m_iWidth) * factor);
    const long height = std::lroundf(float(m_iHeight) * factor);
    // setSize refuses sizes above the limit, which the block size computed in 32 bits would wrap.
    const bool sized = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
                       copy->setSize(int(width), int(height), true);

    copy->m_iFixedTop = int32_t(std::lroundf(float(m_iFixedTop) * factor));
    copy->m_iFixedBottom = int32_t(std::lroundf(float(m_iFixedBottom) * factor));
    copy->m_iFixedLeft = int32_t(std::lroundf(float(m_iFixedLeft) * factor));
    // The setter, unlike the plain assignments above, calls propertiesChanged, so it comes last,
    // once every property is in place.
    copy->setFixedRight(int(std::lroundf(float(m_iFixedRight) * factor)));

    if (!sized || !m_pData || m_iWidth <= 0 || m_iHeight <= 0)
        return copy;
    if (sampling == eSamplingSmooth) {
        // vImage_Buffer has only a non-const data pointer; the scaling just reads the source.
        const vImage_Buffer src{const_cast<uint32_t*>(m_pData), vImagePixelCount(m_iHeight),
                                vImagePixelCount(m_iWidth), size_t(m_iWidth) * 4};
        const vImage_Buffer dst{copy->m_pData, vImagePixelCount(height), vImagePixelCount(width),
                                size_t(width) * 4};
        // All four channels are scaled alike, so the ARGB in the name does not require that byte
        // order.
        vImageScale_ARGB8888(&src, &dst, nullptr, kvImageNoFlags);
    } else {
        scaleNearest(reinterpret_cast<const uint8_t*>(m_pData), IppiSize{m_iWidth, m_iHeight},
                     reinterpret_cast<uint8_t*>(copy->m_pData), IppiSize{int(width), int(height)});
    }
    return copy;
}

} // namespace Orvo::Mirra
