#pragma once
// The image-processing primitives the framework calls: in-place alpha compositing of 4-channel
// 8-bit pixels, and nearest-neighbour resizing of 4-channel 8-bit pictures.
//
// Pixels are four bytes, the fourth being alpha. Steps are row strides in bytes. Every routine
// is pure computation on the caller's memory, safe on any thread for disjoint buffers, and
// answers ippStsNoErr or an error code without touching the destination.
#include <cstdint>

using Ipp8u = uint8_t;
using Ipp32u = uint32_t;
using Ipp32s = int32_t;

enum IppStatus : int {
    ippStsNoErr = 0,
    ippStsSizeErr = -6,
    ippStsNullPtrErr = -8,
    ippStsStepErr = -14,
    ippStsNotSupportedModeErr = -9999,
};

struct IppiSize {
    int width;
    int height;
};

struct IppiPoint {
    int x;
    int y;
};

enum IppiAlphaType : int {
    ippAlphaOver = 0,
};

enum IppiInterpolationType : int {
    ippNearest = 1,
};

// ---- Alpha compositing --------------------------------------------------------------------------

// pSrcDst = pSrc over pSrcDst, in place, for roiSize.width x roiSize.height pixels, on straight
// (not premultiplied) alpha and without dividing by the resulting alpha. Per colour channel, with
// t = (255 - sa) * da:
//   N = sa * S + (t * D + 127) / 255,  result = (N + 127) / 255
// and alpha = sa + (t + 127) / 255 (integer divisions, so each division by 255 rounds to
// nearest). Only ippAlphaOver is supported. An empty region is a no-op.
IppStatus ippiAlphaComp_8u_AC4IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                                 IppiSize roiSize, IppiAlphaType alphaType);

// ---- Nearest-neighbour resizing -----------------------------------------------------------------
// The sequence: ippiResizeGetSize_8u for the sizes of the resize set-up (IppiResizeSpec_32f) and
// of an initialisation buffer; ippiResizeNearestInit_8u into a set-up of that size (any alignment
// up to 64);
// ippiResizeGetBufferSize_8u for the work buffer; ippiResizeNearest_8u_C4R. Destination pixel
// (x, y) takes the source pixel that holds the point ((x + 0.5) * srcW / dstW, (y + 0.5) *
// srcH / dstH).

struct IppiResizeSpec_32f;

IppStatus ippiResizeGetSize_8u(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType interpolation,
                               Ipp32u antialiasing, int* pSpecSize, int* pInitBufSize);
IppStatus ippiResizeNearestInit_8u(IppiSize srcSize, IppiSize dstSize, IppiResizeSpec_32f* pSpec);
IppStatus ippiResizeGetBufferSize_8u(const IppiResizeSpec_32f* pSpec, IppiSize dstSize, Ipp32u numChannels,
                                     int* pBufSize);
// Writes the part of the destination from dstOffset of dstSize pixels (dstOffset + dstSize within
// the size the set-up was made for).
IppStatus ippiResizeNearest_8u_C4R(const Ipp8u* pSrc, Ipp32s srcStep, Ipp8u* pDst, Ipp32s dstStep,
                                   IppiPoint dstOffset, IppiSize dstSize, const IppiResizeSpec_32f* pSpec,
                                   Ipp8u* pBuffer);
