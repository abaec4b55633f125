#pragma once
// The basic types of the Carbon interfaces that are not Core Foundation's own.
#include <CoreFoundation/CFBase.h>

using FourCharCode = UInt32;
using OSType = FourCharCode;
using ResType = FourCharCode;
using ResID = SInt16;

using Ptr = char*;
using Handle = Ptr*;
using Size = long;
using OptionBits = UInt32;
using ItemCount = unsigned long;
using ByteCount = unsigned long;
using UniCharCount = unsigned long;

// Length-prefixed text: a length byte, then at most 255 bytes.
using Str255 = unsigned char[256];
using StringPtr = unsigned char*;
using ConstStr255Param = const unsigned char*;

struct Point {
    short v;
    short h;
};
struct Rect {
    short top;
    short left;
    short bottom;
    short right;
};

// A name of at most 255 UTF-16 units, as the file manager reports names.
struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
};
