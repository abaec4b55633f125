#pragma once
// vImage: the buffer record, the result codes and the one routine the framework calls,
// vImageScale_ARGB8888.
//
// vImageScale_ARGB8888 resamples the whole source buffer into the whole destination buffer with a
// separable Lanczos filter of three lobes, widened by the reduction factor when the picture is made
// smaller. The four 8-bit channels of a pixel are filtered alike and independently (the byte order
// of the pixels does not matter; alpha is not premultiplied). Each buffer is `height` rows of
// `width` four-byte pixels, `rowBytes` apart. Results:
//   kvImageNoError                done (also when the destination is empty)
//   kvImageNullPointerArgument    a buffer record or its data is NULL
//   kvImageInvalidParameter       a source without pixels for a destination with pixels, or rowBytes
//                                 below width × 4
//   kvImageUnknownFlagsBit        flags other than kvImageNoFlags
//   kvImageMemoryAllocationError  the work rows could not be allocated
// `tempBuffer` is not used: the routine allocates its own work rows. Thread-safe; the buffers
// must not overlap.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

typedef unsigned long vImagePixelCount;
typedef ssize_t vImage_Error;
typedef uint32_t vImage_Flags;

typedef struct vImage_Buffer {
    void* data;
    vImagePixelCount height;
    vImagePixelCount width;
    size_t rowBytes;
} vImage_Buffer;

enum : vImage_Flags { kvImageNoFlags = 0 };

enum : vImage_Error {
    kvImageNoError = 0,
    kvImageMemoryAllocationError = -21771,
    kvImageNullPointerArgument = -21772,
    kvImageInvalidParameter = -21773,
    kvImageUnknownFlagsBit = -21775,
};

vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                  vImage_Flags flags);
