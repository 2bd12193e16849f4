// Points, sizes and rectangles: the plain records (_VPoint, _VSize, _VRect, and the double, 3D,
// float and 16-bit point records) and the value classes CVPoint, CVSize and CVRect over them.
//
// A rectangle holds left, top, right and bottom; right and bottom lie outside it. It is empty when
// left == right or top == bottom (a reversed rectangle is not empty). Width and Height are absolute.
// Integer arithmetic wraps in 32 bits (done in unsigned so that the wrap is defined).
// Everything is copied by value and owns nothing.
#ifndef VI_CVRECT_H
#define VI_CVRECT_H

#include <stdint.h>

// A plain record has no initialisers, so a local one holds indeterminate values until it is
// filled; CVPoint starts at zero.
struct _VPoint {
    int32_t x;
    int32_t y;
    bool operator==(const _VPoint& p) const { return x == p.x && y == p.y; }
};

struct _VSize {
    int32_t cx;
    int32_t cy;
};

struct _VRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Longitude and latitude in degrees, or Mercator metres.
struct _VDPoint {
    double x;
    double y;
};

struct _VPoint3 {
    int32_t x;
    int32_t y;
    int32_t z;
};

struct _VDPoint3 {
    double x;
    double y;
    double z;
};

// GL vertex of line ribbons and texture quads.
struct _VPointF3 {
    float x;
    float y;
    float z;
};

// Tile-local vertex of area and building polygons; the tile's edges lie at 0 and 1024.
struct _VPointS3 {
    int16_t x;
    int16_t y;
    int16_t z;
};

// Texture coordinate.
struct _VPointF2 {
    float u;
    float v;
};

// 2147483647 plus 1 gives -2147483648 here, where plain signed addition would be undefined
// behaviour.
inline int32_t VWrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t VWrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t VWrapNeg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
// Gives the true distance only while the values lie less than 2^31 apart: 2000000000 and
// -2000000000 wrap to -294967296 and give 294967296. A wrapped difference of exactly -2^31 negates
// to itself and stays negative.
inline int32_t VWrapAbsDiff(int32_t hi, int32_t lo)
{
    int32_t d = VWrapSub(hi, lo);
    return d < 0 ? VWrapNeg(d) : d;
}

class CVSize;
class CVRect;

// Adds arithmetic to the plain record without adding fields. Points and sizes convert into each
// other implicitly, so the type of the right-hand operand decides which overload runs and what
// type comes out.
class CVPoint : public _VPoint {
public:
    CVPoint() { x = 0; y = 0; }
    CVPoint(int32_t initX, int32_t initY) { x = initX; y = initY; }
    CVPoint(const _VPoint& p) { x = p.x; y = p.y; }
    CVPoint(const _VSize& s) { x = s.cx; y = s.cy; }
    // x from the low 16 bits, y from the high 16 bits, each as a signed 16-bit value.
    explicit CVPoint(uint32_t packed)
    {
        // The step through int16_t extends the sign: 0xFFFE0003 gives x = 3 and y = -2, not 65534.
        x = (int16_t)(uint16_t)(packed & 0xFFFFu);
        y = (int16_t)(uint16_t)(packed >> 16);
    }

    void Offset(int32_t dx, int32_t dy) { x = VWrapAdd(x, dx); y = VWrapAdd(y, dy); }
    void Offset(const _VPoint& p) { Offset(p.x, p.y); }
    void Offset(const _VSize& s) { Offset(s.cx, s.cy); }
    void operator+=(const _VPoint& p) { Offset(p.x, p.y); }
    void operator+=(const _VSize& s) { Offset(s.cx, s.cy); }
    void operator-=(const _VPoint& p) { x = VWrapSub(x, p.x); y = VWrapSub(y, p.y); }
    void operator-=(const _VSize& s) { x = VWrapSub(x, s.cx); y = VWrapSub(y, s.cy); }

    CVPoint operator+(const _VPoint& p) const { return CVPoint(VWrapAdd(x, p.x), VWrapAdd(y, p.y)); }
    CVPoint operator+(const _VSize& s) const { return CVPoint(VWrapAdd(x, s.cx), VWrapAdd(y, s.cy)); }
    CVPoint operator-(const _VSize& s) const { return CVPoint(VWrapSub(x, s.cx), VWrapSub(y, s.cy)); }
    // The difference of two points is a size, while point minus size stays a point: (5, 7) - (2,
    // 3) is the size (3, 4).
    inline CVSize operator-(const _VPoint& p) const;
    CVPoint operator-() const { return CVPoint(VWrapNeg(x), VWrapNeg(y)); }
    // The rectangle moved by (x, y) or (-x, -y); a null rectangle gives the all-zero rectangle.
    inline CVRect operator+(const _VRect* r) const;
    inline CVRect operator-(const _VRect* r) const;

    bool operator==(const _VPoint& p) const { return x == p.x && y == p.y; }
    bool operator!=(const _VPoint& p) const { return x != p.x || y != p.y; }
};

class CVSize : public _VSize {
public:
    CVSize() { cx = 0; cy = 0; }
    CVSize(int32_t initCX, int32_t initCY) { cx = initCX; cy = initCY; }
    CVSize(const _VSize& s) { cx = s.cx; cy = s.cy; }
    CVSize(const _VPoint& p) { cx = p.x; cy = p.y; }

    void operator+=(const _VSize& s) { cx = VWrapAdd(cx, s.cx); cy = VWrapAdd(cy, s.cy); }
    void operator-=(const _VSize& s) { cx = VWrapSub(cx, s.cx); cy = VWrapSub(cy, s.cy); }
    CVSize operator+(const _VSize& s) const { return CVSize(VWrapAdd(cx, s.cx), VWrapAdd(cy, s.cy)); }
    CVSize operator-(const _VSize& s) const { return CVSize(VWrapSub(cx, s.cx), VWrapSub(cy, s.cy)); }
    CVSize operator-() const { return CVSize(VWrapNeg(cx), VWrapNeg(cy)); }
    // The point is the base and the size the step. The minus that follows keeps these roles, so
    // size (2, 3) - point (10, 10) gives the point (8, 7).
    CVPoint operator+(const _VPoint& p) const { return CVPoint(VWrapAdd(p.x, cx), VWrapAdd(p.y, cy)); }
    // The point moved back by the size.
    CVPoint operator-(const _VPoint& p) const { return CVPoint(VWrapSub(p.x, cx), VWrapSub(p.y, cy)); }
    inline CVRect operator+(const _VRect* r) const;
    inline CVRect operator-(const _VRect* r) const;

    bool operator==(const _VSize& s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(const _VSize& s) const { return cx != s.cx || cy != s.cy; }
};

// Constructors and setters store the sides as given, without ordering them. A reversed rectangle
// contains no point in PtInRect, so call NormalizeRect first when the corners may come in any
// order.
class CVRect : public _VRect {
public:
    CVRect() { left = top = right = bottom = 0; }
    CVRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l; top = t; right = r; bottom = b; }
    CVRect(const _VRect& r) { left = r.left; top = r.top; right = r.right; bottom = r.bottom; }
    CVRect(const _VRect* r)
    {
        if (r) { left = r->left; top = r->top; right = r->right; bottom = r->bottom; }
        else { left = top = right = bottom = 0; }
    }
    CVRect(const _VPoint& topLeft, const _VPoint& bottomRight)
    {
        left = topLeft.x; top = topLeft.y; right = bottomRight.x; bottom = bottomRight.y;
    }
    // Point (10, 20) with size (5, 6) gives right 15 and bottom 26. A negative size gives a
    // reversed rectangle.
    CVRect(const _VPoint& topLeft, const _VSize& size)
    {
        left = topLeft.x; top = topLeft.y;
        right = VWrapAdd(left, size.cx); bottom = VWrapAdd(top, size.cy);
    }

    CVRect& operator=(const _VRect& r)
    {
        left = r.left; top = r.top; right = r.right; bottom = r.bottom;
        return *this;
    }
    // Null leaves this rectangle as it was, whereas the constructor from a pointer turns null into
    // the all-zero rectangle.
    void CopyRect(const _VRect* r) { if (r) *this = *r; }
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l; top = t; right = r; bottom = b; }
    void SetRect(const _VPoint& topLeft, const _VPoint& bottomRight)
    {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() { left = top = right = bottom = 0; }

    int32_t Width() const { return VWrapAbsDiff(right, left); }
    int32_t Height() const { return VWrapAbsDiff(bottom, top); }
    // The direction is lost: (10, 0, 0, 5) and (0, 0, 10, 5) both have the size (10, 5).
    CVSize Size() const { return CVSize(Width(), Height()); }
    CVPoint TopLeft() const { return CVPoint(left, top); }
    CVPoint BottomRight() const { return CVPoint(right, bottom); }
    // Each half rounds toward zero; the sum is taken in 64 bits so that large map rectangles
    // (hundredths of metres) do not wrap.
    CVPoint CenterPoint() const
    {
        // Half the sum of two 32-bit values fits 32 bits again, so the casts lose nothing:
        // 2000000000 and 2100000000 give 2050000000. Sides -3 and 0 give -1.
        return CVPoint((int32_t)(((int64_t)left + right) / 2), (int32_t)(((int64_t)top + bottom) / 2));
    }

    // These let a CVRect be passed where a _VRect pointer is expected. The pointer is this object
    // itself, so it is valid only as long as the object lives, and writes through it change this
    // rectangle.
    operator _VRect*() { return this; }
    operator const _VRect*() const { return this; }

    // Empty is weaker than null: (5, 5, 5, 5) is empty, but only four zeros make a null rectangle.
    int IsRectEmpty() const { return left == right || top == bottom; }
    int IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    int PtInRect(const _VPoint& p) const { return PtInRect(p.x, p.y); }
    // (0, 0, 10, 10) contains (0, 0) and (9, 9) but not (10, 9), so rectangles that share an edge
    // never both claim a point on it.
    int PtInRect(int32_t px, int32_t py) const { return left <= px && px < right && top <= py && py < bottom; }
    int EqualRect(const _VRect* r) const
    {
        return r && left == r->left && top == r->top && right == r->right && bottom == r->bottom;
    }
    bool operator==(const _VRect& r) const { return EqualRect(&r) != 0; }
    bool operator!=(const _VRect& r) const { return EqualRect(&r) == 0; }

    // The amount goes on each side, so the width changes by twice dx: (10, 10, 20, 20) inflated by
    // 2 and 3 becomes (8, 7, 22, 23).
    void InflateRect(int32_t dx, int32_t dy) { InflateRect(dx, dy, dx, dy); }
    void InflateRect(const _VSize& s) { InflateRect(s.cx, s.cy, s.cx, s.cy); }
    // The fields of r are read as four margins, one for each side, and not as coordinates. Null
    // changes nothing.
    void InflateRect(const _VRect* r) { if (r) InflateRect(r->left, r->top, r->right, r->bottom); }
    void InflateRect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = VWrapSub(left, l); top = VWrapSub(top, t);
        right = VWrapAdd(right, r); bottom = VWrapAdd(bottom, b);
    }
    void DeflateRect(int32_t dx, int32_t dy) { DeflateRect(dx, dy, dx, dy); }
    void DeflateRect(const _VSize& s) { DeflateRect(s.cx, s.cy, s.cx, s.cy); }
    void DeflateRect(const _VRect* r) { if (r) DeflateRect(r->left, r->top, r->right, r->bottom); }
    // Nothing stops the sides from crossing: left 0 and right 10 deflated by 6 become 6 and 4, a
    // reversed rectangle whose Width is 2.
    void DeflateRect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = VWrapAdd(left, l); top = VWrapAdd(top, t);
        right = VWrapSub(right, r); bottom = VWrapSub(bottom, b);
    }
    // With a rectangle pointer these operators resize by margins; the overloads for points and
    // sizes move the rectangle instead.
    void operator+=(const _VRect* r) { InflateRect(r); }
    void operator-=(const _VRect* r) { DeflateRect(r); }

    // Both sides of an axis shift by the same wrapped amount, so Width and Height stay the same
    // even when a coordinate wraps.
    void OffsetRect(int32_t dx, int32_t dy)
    {
        left = VWrapAdd(left, dx); right = VWrapAdd(right, dx);
        top = VWrapAdd(top, dy); bottom = VWrapAdd(bottom, dy);
    }
    void OffsetRect(const _VSize& s) { OffsetRect(s.cx, s.cy); }
    void OffsetRect(const _VPoint& p) { OffsetRect(p.x, p.y); }
    void operator+=(const _VPoint& p) { OffsetRect(p.x, p.y); }
    void operator+=(const _VSize& s) { OffsetRect(s.cx, s.cy); }
    // Adding the wrapped negative equals subtracting in 32 bits, even for -2147483648, which
    // negates to itself.
    void operator-=(const _VPoint& p) { OffsetRect(VWrapNeg(p.x), VWrapNeg(p.y)); }
    void operator-=(const _VSize& s) { OffsetRect(VWrapNeg(s.cx), VWrapNeg(s.cy)); }

    // Each axis is checked separately, so (10, 0, 2, 5) becomes (2, 0, 10, 5) with top and bottom
    // untouched.
    void NormalizeRect()
    {
        if (right < left) SwapLeftRight();
        if (bottom < top) SwapTopBottom();
    }
    void SwapLeftRight() { SwapLeftRight(this); }
    void SwapTopBottom() { SwapTopBottom(this); }
    // The static form also serves plain _VRect records; the member form passes its own object
    // here.
    static void SwapLeftRight(_VRect* r)
    {
        if (!r) return;
        int32_t t = r->left; r->left = r->right; r->right = t;
    }
    static void SwapTopBottom(_VRect* r)
    {
        if (!r) return;
        int32_t t = r->top; r->top = r->bottom; r->bottom = t;
    }

    CVRect operator+(const _VPoint& p) const { CVRect r(*this); r.OffsetRect(p.x, p.y); return r; }
    CVRect operator+(const _VSize& s) const { CVRect r(*this); r.OffsetRect(s.cx, s.cy); return r; }
    CVRect operator-(const _VPoint& p) const { CVRect r(*this); r.OffsetRect(VWrapNeg(p.x), VWrapNeg(p.y)); return r; }
    CVRect operator-(const _VSize& s) const { CVRect r(*this); r.OffsetRect(VWrapNeg(s.cx), VWrapNeg(s.cy)); return r; }
    // Inflated / deflated copies; a null pointer gives the all-zero rectangle.
    CVRect operator+(const _VRect* o) const { if (!o) return CVRect(); CVRect r(*this); r.InflateRect(o); return r; }
    CVRect operator-(const _VRect* o) const { if (!o) return CVRect(); CVRect r(*this); r.DeflateRect(o); return r; }
    // Takes the fields of o as margins to cut off each side, like the pointer form. To remove the
    // area of another rectangle, use SubtractRect.
    CVRect operator-(const _VRect& o) const { CVRect r(*this); r.DeflateRect(&o); return r; }

    // Shared area of positive size; touching edges do not intersect; 0 when either is null.
    static int IsIntersect(const _VRect* a, const _VRect* b)
    {
        if (!a || !b) return 0;
        return a->left < b->right && b->left < a->right && a->top < b->bottom && b->top < a->bottom;
    }
    // 1 when a lies within b.
    static int IsEqual(const _VRect* a, const _VRect* b)
    {
        if (!a || !b) return 0;
        // The order of the arguments matters and equal sides pass: (0, 0, 5, 5) against (0, 0, 10,
        // 10) gives 1, the other way round 0.
        return a->left >= b->left && a->top >= b->top && a->right <= b->right && a->bottom <= b->bottom;
    }
    // These write their result to this rectangle.
    int IntersectRect(const _VRect* a, const _VRect* b);
    int UnionRect(const _VRect* a, const _VRect* b);
    int SubtractRect(const _VRect* a, const _VRect* b);
};

inline CVSize CVPoint::operator-(const _VPoint& p) const { return CVSize(VWrapSub(x, p.x), VWrapSub(y, p.y)); }
inline CVRect CVPoint::operator+(const _VRect* r) const
{
    if (!r) return CVRect();
    CVRect o(r); o.OffsetRect(x, y); return o;
}
// The rectangle moves and the point is the distance: (2, 3) - (10, 10, 20, 20) gives (8, 7, 18,
// 17). The work is done on a copy, so r is not changed.
inline CVRect CVPoint::operator-(const _VRect* r) const
{
    if (!r) return CVRect();
    CVRect o(r); o.OffsetRect(VWrapNeg(x), VWrapNeg(y)); return o;
}
inline CVRect CVSize::operator+(const _VRect* r) const
{
    if (!r) return CVRect();
    CVRect o(r); o.OffsetRect(cx, cy); return o;
}
inline CVRect CVSize::operator-(const _VRect* r) const
{
    if (!r) return CVRect();
    CVRect o(r); o.OffsetRect(VWrapNeg(cx), VWrapNeg(cy)); return o;
}

// Takes the larger of the left and top sides and the smaller of the right and bottom ones: (0, 0,
// 10, 10) and (5, 5, 20, 20) give (5, 5, 10, 10). On 0 this rectangle keeps its former contents,
// so test the result before using it.
inline int CVRect::IntersectRect(const _VRect* a, const _VRect* b)
{
    if (!IsIntersect(a, b)) return 0;
    // All four values are worked out before SetRect stores the first, so a or b may point to this
    // rectangle.
    SetRect(a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
            a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom);
    return 1;
}

inline int CVRect::UnionRect(const _VRect* a, const _VRect* b)
{
    if (!a || !b) return 0;
    CVRect ra(a), rb(b);
    // An empty rectangle must not stretch the result: all zeros joined with (50, 50, 60, 60) gives
    // the latter, not (0, 0, 60, 60).
    if (ra.IsRectEmpty()) { *this = rb; return 1; }
    if (rb.IsRectEmpty()) { *this = ra; return 1; }
    SetRect(ra.left < rb.left ? ra.left : rb.left, ra.top < rb.top ? ra.top : rb.top,
            ra.right > rb.right ? ra.right : rb.right, ra.bottom > rb.bottom ? ra.bottom : rb.bottom);
    return !IsRectEmpty();
}

// Trims a by b where what remains is still one rectangle. When b covers just one corner of a, or
// lies inside it without reaching a corner, a is stored whole.
inline int CVRect::SubtractRect(const _VRect* a, const _VRect* b)
{
    if (!a || !b) return 0;
    // Working on copies and storing only at the end lets a or b be this rectangle.
    CVRect ra(a), rb(b), res(a);
    // Right and bottom lie outside the rectangle, so the last column and row inside it are one
    // less; PtInRect would reject the bare right side of a even when b ends at the same place.
    int32_t lastX = VWrapSub(ra.right, 1), lastY = VWrapSub(ra.bottom, 1);
    int tl = rb.PtInRect(ra.left, ra.top), tr = rb.PtInRect(lastX, ra.top);
    int bl = rb.PtInRect(ra.left, lastY), br = rb.PtInRect(lastX, lastY);
    // Two covered corners on one side mean that b takes a full strip there. For a = (0, 0, 10, 10)
    // and b = (0, 0, 10, 4), the corners (0, 0) and (9, 0) are covered and (9, 9) is not, so top
    // becomes 4.
    if (tl && tr && !br) res.top = rb.bottom;
    else if (tl && bl && !br) res.left = rb.right;
    else if (bl && br && !tr) res.bottom = rb.top;
    else if (tr && br && !tl) res.right = rb.left;
    *this = res;
    return !IsRectEmpty();
}

#endif
