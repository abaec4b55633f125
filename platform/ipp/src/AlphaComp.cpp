#include <ipp.h>

#include "AlphaOverRow.h"

#include <cstddef>

IppStatus ippiAlphaComp_8u_AC4IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                                 IppiSize roiSize, IppiAlphaType alphaType)
{
    if (alphaType != ippAlphaOver)
        return ippStsNotSupportedModeErr;
    if (roiSize.width <= 0 || roiSize.height <= 0)
        return ippStsNoErr;
    if (!pSrc || !pSrcDst)
        return ippStsNullPtrErr;
    if (srcStep <= 0 || srcDstStep <= 0)
        return ippStsStepErr;

    const auto row = orvo::platform::ipp::alphaOverRow();
    for (int y = 0; y < roiSize.height; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(pSrc + ptrdiff_t(y) * srcStep);
        auto* dst = reinterpret_cast<uint32_t*>(pSrcDst + ptrdiff_t(y) * srcDstStep);
        row(src, dst, size_t(roiSize.width));
    }
    return ippStsNoErr;
}
