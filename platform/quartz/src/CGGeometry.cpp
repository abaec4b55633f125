/*
 * Rectangle and affine-transform arithmetic on plain values. A rectangle may have a negative size:
 * the edge getters sort its edges, and comparing, combining and mapping rectangles build on them.
 * In a concatenation the first transform is applied first, which translating and scaling use to
 * put their own step ahead of the existing transform.
 */
#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGGeometry.h>

#include <algorithm>

// With a negative width the origin is the right edge: x 10 and width -4 span 6 to 10.
CGFloat CGRectGetMinX(CGRect r)
{
    return std::min(r.origin.x, r.origin.x + r.size.width);
}
CGFloat CGRectGetMaxX(CGRect r)
{
    return std::max(r.origin.x, r.origin.x + r.size.width);
}
CGFloat CGRectGetMinY(CGRect r)
{
    return std::min(r.origin.y, r.origin.y + r.size.height);
}
CGFloat CGRectGetMaxY(CGRect r)
{
    return std::max(r.origin.y, r.origin.y + r.size.height);
}
CGFloat CGRectGetWidth(CGRect r)
{
    return CGRectGetMaxX(r) - CGRectGetMinX(r);
}
CGFloat CGRectGetHeight(CGRect r)
{
    return CGRectGetMaxY(r) - CGRectGetMinY(r);
}

CGRect CGRectStandardize(CGRect r)
{
    return CGRectMake(CGRectGetMinX(r), CGRectGetMinY(r), CGRectGetWidth(r), CGRectGetHeight(r));
}

// A negative size still spans an area, so only a zero width or height counts as empty.
bool CGRectIsEmpty(CGRect r)
{
    return !(r.size.width != 0 && r.size.height != 0);
}

bool CGRectEqualToRect(CGRect a, CGRect b)
{
    // Makes two descriptions of the same area equal: x 10, width -4 and x 6, width 4. The
    // comparison itself is exact.
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// The minimum edges belong to the rectangle and the maximum edges do not, so adjoining rectangles
// share no point and an empty one contains none.
bool CGRectContainsPoint(CGRect r, CGPoint p)
{
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
           p.y < CGRectGetMaxY(r);
}

CGRect CGRectIntersection(CGRect a, CGRect b)
{
    const CGFloat x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    const CGFloat y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    const CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const CGFloat y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that only touch have no intersection: 0..2 and 2..4 give x0 = x1 = 2.
    // CGRectIntersectsRect relies on the zero rectangle returned here.
    if (x1 <= x0 || y1 <= y0)
        return CGRectZero;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGRectIntersectsRect(CGRect a, CGRect b)
{
    return !CGRectIsEmpty(CGRectIntersection(a, b));
}

CGRect CGRectUnion(CGRect a, CGRect b)
{
    // An empty rectangle adds nothing, not even its position; otherwise a union with CGRectZero
    // would stretch to the origin.
    if (CGRectIsEmpty(a))
        return CGRectStandardize(b);
    if (CGRectIsEmpty(b))
        return CGRectStandardize(a);
    const CGFloat x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    const CGFloat y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    const CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const CGFloat y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty)
{
    return CGAffineTransform{a, b, c, d, tx, ty};
}

// Applies t1, then t2. Scaling by 2 and then shifting by 10 gives tx = 10 and takes x 3 to 16; the
// other order gives tx = 10 * 2 = 20 and takes it to 26.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2)
{
    return CGAffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty)
{
    return CGAffineTransformConcat(CGAffineTransformMake(1, 0, 0, 1, tx, ty), t);
}

CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy)
{
    return CGAffineTransformConcat(CGAffineTransformMake(sx, 0, 0, sy, 0, 0), t);
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t)
{
    return CGPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// Gives the upright bounding box of the mapped corners. All four are needed, since under a
// rotation any of them can be the outermost. Flips work too: y 0..10 with d = -1 and ty = 100
// becomes 90..100.
CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t)
{
    const CGPoint corners[4] = {
        CGPointApplyAffineTransform(CGPoint{CGRectGetMinX(r), CGRectGetMinY(r)}, t),
        CGPointApplyAffineTransform(CGPoint{CGRectGetMaxX(r), CGRectGetMinY(r)}, t),
        CGPointApplyAffineTransform(CGPoint{CGRectGetMinX(r), CGRectGetMaxY(r)}, t),
        CGPointApplyAffineTransform(CGPoint{CGRectGetMaxX(r), CGRectGetMaxY(r)}, t),
    };
    CGFloat x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const CGPoint& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
