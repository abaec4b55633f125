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

constexpr CGPoint CGPointZero{};
constexpr CGSize CGSizeZero{};
constexpr CGRect CGRectZero{};

// The edges of a rectangle whose size may be negative (min and max of its two edges).
CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);
// The rectangle with a non-negative size covering the same area.
CGRect CGRectStandardize(CGRect rect);
bool CGRectIsEmpty(CGRect rect);
bool CGRectEqualToRect(CGRect a, CGRect b);
bool CGRectContainsPoint(CGRect rect, CGPoint point);
// The common area; CGRectNull's stand-in (an empty rectangle at the origin) when there is none.
CGRect CGRectIntersection(CGRect a, CGRect b);
// The smallest rectangle holding both; an empty operand is ignored.
CGRect CGRectUnion(CGRect a, CGRect b);
bool CGRectIntersectsRect(CGRect a, CGRect b);
