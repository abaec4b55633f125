// Nearest-neighbour resizing of 4-channel pictures. Destination column x maps to source column
// floor((2x + 1) * srcW / (2 * dstW)), the column that holds the mapped centre, in exact integer
// arithmetic (a centre on a column edge takes the column to its right); rows alike.
#include <ipp.h>

#include <cstddef>
#include <cstring>
#include <new>

struct IppiResizeSpec_32f {
    uint32_t magic;
    IppiSize src;
    IppiSize dst;
};

namespace {

constexpr uint32_t kNearestSpec = 0x4E454152; // "NEAR"

bool positive(IppiSize s)
{
    return s.width > 0 && s.height > 0;
}

int32_t sourceIndex(int i, int srcLength, int dstLength)
{
    return int32_t((2 * int64_t(i) + 1) * srcLength / (2 * int64_t(dstLength)));
}

} // namespace

IppStatus ippiResizeGetSize_8u(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType interpolation,
                               Ipp32u antialiasing, int* pSpecSize, int* pInitBufSize)
{
    if (!pSpecSize || !pInitBufSize)
        return ippStsNullPtrErr;
    if (!positive(srcSize) || !positive(dstSize))
        return ippStsSizeErr;
    if (interpolation != ippNearest || antialiasing != 0)
        return ippStsNotSupportedModeErr;
    *pSpecSize = int(sizeof(IppiResizeSpec_32f));
    *pInitBufSize = 0;
    return ippStsNoErr;
}

IppStatus ippiResizeNearestInit_8u(IppiSize srcSize, IppiSize dstSize, IppiResizeSpec_32f* pSpec)
{
    if (!pSpec)
        return ippStsNullPtrErr;
    if (!positive(srcSize) || !positive(dstSize))
        return ippStsSizeErr;
    new (pSpec) IppiResizeSpec_32f{kNearestSpec, srcSize, dstSize};
    return ippStsNoErr;
}

IppStatus ippiResizeGetBufferSize_8u(const IppiResizeSpec_32f* pSpec, IppiSize dstSize, Ipp32u numChannels,
                                     int* pBufSize)
{
    if (!pSpec || !pBufSize)
        return ippStsNullPtrErr;
    if (pSpec->magic != kNearestSpec || numChannels != 4)
        return ippStsNotSupportedModeErr;
    if (!positive(dstSize) || dstSize.width > pSpec->dst.width || dstSize.height > pSpec->dst.height)
        return ippStsSizeErr;
    *pBufSize = int(sizeof(int32_t)) * dstSize.width; // the source column of each destination column
    return ippStsNoErr;
}

IppStatus ippiResizeNearest_8u_C4R(const Ipp8u* pSrc, Ipp32s srcStep, Ipp8u* pDst, Ipp32s dstStep,
                                   IppiPoint dstOffset, IppiSize dstSize, const IppiResizeSpec_32f* pSpec,
                                   Ipp8u* pBuffer)
{
    if (!pSrc || !pDst || !pSpec || !pBuffer)
        return ippStsNullPtrErr;
    if (pSpec->magic != kNearestSpec)
        return ippStsNotSupportedModeErr;
    const IppiSize src = pSpec->src, dst = pSpec->dst;
    if (!positive(dstSize) || dstOffset.x < 0 || dstOffset.y < 0 ||
        dstOffset.x + int64_t(dstSize.width) > dst.width ||
        dstOffset.y + int64_t(dstSize.height) > dst.height)
        return ippStsSizeErr;
    if (srcStep < src.width * 4 || dstStep < dstSize.width * 4)
        return ippStsStepErr;

    auto* columns = reinterpret_cast<int32_t*>(pBuffer);
    for (int x = 0; x < dstSize.width; ++x)
        columns[x] = sourceIndex(dstOffset.x + x, src.width, dst.width);

    const Ipp8u* previousSource = nullptr;
    const Ipp8u* previousRow = nullptr;
    for (int y = 0; y < dstSize.height; ++y) {
        const Ipp8u* srcRow =
            pSrc + ptrdiff_t(sourceIndex(dstOffset.y + y, src.height, dst.height)) * srcStep;
        Ipp8u* dstRow = pDst + ptrdiff_t(y) * dstStep;
        if (srcRow == previousSource) { // an enlarged row repeats the one above
            std::memcpy(dstRow, previousRow, size_t(dstSize.width) * 4);
        } else {
            const auto* s = reinterpret_cast<const uint32_t*>(srcRow);
            auto* d = reinterpret_cast<uint32_t*>(dstRow);
            for (int x = 0; x < dstSize.width; ++x)
                d[x] = s[columns[x]];
        }
        previousSource = srcRow;
        previousRow = dstRow;
    }
    return ippStsNoErr;
}
