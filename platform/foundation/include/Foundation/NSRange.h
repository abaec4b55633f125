#pragma once
// A range of indexes: a location and a length, in the units of what it ranges over. It carries its
// type encoding, so that the debug signature check of message sends tells it from other structs.
#include <objc/message.h>

struct _NSRange {
    NSUInteger location;
    NSUInteger length;
};
using NSRange = _NSRange;

inline NSRange NSMakeRange(NSUInteger location, NSUInteger length)
{
    return NSRange{location, length};
}

template <> struct objc::TypeEncoding<NSRange> {
    static std::string get() { return "{_NSRange=QQ}"; }
};
