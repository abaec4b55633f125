// vImageScale_ARGB8888 over the separable resampler.
#include <vImage/vImage.h>

#include "OrvoPlatform/ScaleKernels.h"

#include <new>

vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* /*tempBuffer*/,
                                  vImage_Flags flags)
{
    if (!src || !dest)
        return kvImageNullPointerArgument;
    if (flags != kvImageNoFlags)
        return kvImageUnknownFlagsBit;
    if (dest->width == 0 || dest->height == 0)
        return kvImageNoError;
    if (src->width == 0 || src->height == 0)
        return kvImageInvalidParameter;
    if (!src->data || !dest->data)
        return kvImageNullPointerArgument;
    if (src->rowBytes / 4 < src->width || dest->rowBytes / 4 < dest->width)
        return kvImageInvalidParameter;
    try {
        orvo::platform::scale::scalePixels(static_cast<const uint8_t*>(src->data), src->width, src->height,
                                           src->rowBytes, static_cast<uint8_t*>(dest->data), dest->width,
                                           dest->height, dest->rowBytes,
                                           orvo::platform::scale::sse2Kernels());
    } catch (const std::bad_alloc&) {
        return kvImageMemoryAllocationError;
    }
    return kvImageNoError;
}
