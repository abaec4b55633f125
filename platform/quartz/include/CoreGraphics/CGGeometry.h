#pragma once
// Quartz geometry: points, sizes and rectangles in user-space units (doubles).
//
// Each type carries its type encoding, with its name and fields, so that the debug signature
// check of message sends (objc/message.h) tells a point from a size or a rectangle. The
// encodings are declared with the types, so that every file that sends them sees the same ones.
#include <cstdint>

#include <objc/message.h>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
};
struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y)
{
    return CGPoint{x, y};
}
inline CGSize CGSizeMake(CGFloat width, CGFloat height)
{
    return CGSize{width, height};
}
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
{
    return CGRect{CGPoint{x, y}, CGSize{width, height}};
}

template <> struct objc::TypeEncoding<CGPoint> {
    static std::string get() { return "{CGPoint=dd}"; }
};
template <> struct objc::TypeEncoding<CGSize> {
    static std::string get() { return "{CGSize=dd}"; }
};
template <> struct objc::TypeEncoding<CGRect> {
    static std::string get() { return "{CGRect={CGPoint=dd}{CGSize=dd}}"; }
};
