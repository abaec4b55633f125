#pragma once
// Contexts over a block of 32-bit pixels (CGContext.h): the caller's memory, or memory of the
// context's own when data is null.
#include <CoreGraphics/CGContext.h>

// Null unless 8 bits per component, the rows hold width pixels of 4 bytes, the format is
// little-endian with alpha first (premultiplied first or skip first).
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo);
void* CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
