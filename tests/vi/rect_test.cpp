// Points, sizes and rectangles: the rectangle rules and their edge cases.
#include <gtest/gtest.h>

#include <stdint.h>

#include "CVRect.h"

namespace {

::testing::AssertionResult Is(const _VRect& r, int32_t l, int32_t t, int32_t rr, int32_t b)
{
    if (r.left == l && r.top == t && r.right == rr && r.bottom == b)
        return ::testing::AssertionSuccess();
    // The AssertionResult carries this text to EXPECT_TRUE, so a failure shows both sets of edges
    // and not just "false".
    return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom
                                         << ") wanted (" << l << "," << t << "," << rr << "," << b << ")";
}

TEST(Rect, PointInsideAndEmptiness)
{
    // The left and top edges belong to the rectangle, the right and bottom edges do not: (9,9) is
    // the last point inside, while x = 10 or y = 10 is already outside.
    CVRect r(0, 0, 10, 10);
    struct { int32_t x, y; int in; } pts[] = {
        {0, 0, 1}, {9, 9, 1}, {10, 5, 0}, {5, 10, 0}, {-1, 5, 0}, {5, -1, 0},
    };
    for (auto& p : pts) {
        EXPECT_EQ(r.PtInRect(p.x, p.y), p.in) << p.x << "," << p.y;
        _VPoint vp = {p.x, p.y};
        EXPECT_EQ(r.PtInRect(vp), p.in);
    }

    // Empty means that an extent is exactly zero, null that the edges themselves are zero, so an
    // empty rectangle need not be null. In the last row the width is 2147483647 - (-2147483648) =
    // 4294967295, which wraps to -1 and becomes 1 once made absolute.
    struct { CVRect r; int empty, null; int32_t w, h; } rects[] = {
        {CVRect(10, 0, 0, 5), 0, 0, 10, 5},   // reversed: not empty, absolute extents
        {CVRect(5, 5, 5, 9), 1, 0, 0, 4},
        {CVRect(0, 3, 7, 3), 1, 0, 7, 0},
        {CVRect(), 1, 1, 0, 0},
        {CVRect(-5, -5, 5, 5), 0, 0, 10, 10},
        {CVRect(INT32_MIN, 0, INT32_MAX, 1), 0, 0, 1, 1},  // the width wraps in 32 bits
    };
    for (auto& c : rects) {
        EXPECT_EQ(c.r.IsRectEmpty(), c.empty);
        EXPECT_EQ(c.r.IsRectNull(), c.null);
        EXPECT_EQ(c.r.Width(), c.w);
        EXPECT_EQ(c.r.Height(), c.h);
        EXPECT_TRUE(c.r.Size() == CVSize(c.w, c.h));
    }
}

TEST(Rect, CenterRoundsTowardZero)
{
    // Half of -3 is -1.5, which is cut to -1; rounding down would give -2.
    EXPECT_TRUE(CVRect(-3, -3, 0, 0).CenterPoint() == CVPoint(-1, -1));
    EXPECT_TRUE(CVRect(0, 0, 3, 5).CenterPoint() == CVPoint(1, 2));
    // Map rectangles in hundredths of a metre come close to the 32-bit range; the centre must not wrap.
    EXPECT_TRUE(CVRect(2000000000, 2000000000, 2100000000, 2100000000).CenterPoint() ==
                CVPoint(2050000000, 2050000000));
}

TEST(Rect, IntersectUnionContain)
{
    CVRect a(0, 0, 10, 10), touching(10, 0, 20, 10), overlap(5, -5, 15, 5);
    // Sharing only the line x = 10 is no overlap, because a right edge lies outside its own
    // rectangle.
    EXPECT_EQ(CVRect::IsIntersect(a, touching), 0);
    EXPECT_EQ(CVRect::IsIntersect(a, overlap), 1);
    EXPECT_EQ(CVRect::IsIntersect(a, nullptr), 0);

    // Four distinct start values make a write to the result by a failing call visible.
    CVRect out(1, 2, 3, 4);
    EXPECT_EQ(out.IntersectRect(a, touching), 0);
    EXPECT_TRUE(Is(out, 1, 2, 3, 4));  // unchanged
    EXPECT_EQ(out.IntersectRect(a, nullptr), 0);
    EXPECT_TRUE(Is(out, 1, 2, 3, 4));
    EXPECT_EQ(out.IntersectRect(a, overlap), 1);
    // The result takes the larger left and top and the smaller right and bottom: max(0,5),
    // max(0,-5), min(10,15), min(10,5).
    EXPECT_TRUE(Is(out, 5, 0, 10, 5));
    CVRect self(a);
    EXPECT_EQ(self.IntersectRect(self, overlap), 1);  // result may be one of the inputs
    EXPECT_TRUE(Is(self, 5, 0, 10, 5));

    // An input with zero width or height adds nothing, so the result is the other one. Otherwise
    // each edge takes the outermost value: the last row gives min(-4,2), min(1,-6), max(0,3),
    // max(3,0).
    struct { CVRect x, y; int ret; CVRect want; } unions[] = {
        {CVRect(5, 5, 5, 9), CVRect(0, 0, 2, 2), 1, CVRect(0, 0, 2, 2)},
        {CVRect(0, 0, 2, 2), CVRect(5, 5, 9, 5), 1, CVRect(0, 0, 2, 2)},
        {CVRect(0, 0, 2, 2), CVRect(5, 5, 9, 9), 1, CVRect(0, 0, 9, 9)},
        {CVRect(-4, 1, 0, 3), CVRect(2, -6, 3, 0), 1, CVRect(-4, -6, 3, 3)},
    };
    for (auto& u : unions) {
        CVRect r(7, 7, 7, 7);
        EXPECT_EQ(r.UnionRect(u.x, u.y), u.ret);
        EXPECT_TRUE(r == u.want) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    CVRect r(7, 7, 8, 8);
    EXPECT_EQ(r.UnionRect(nullptr, a), 0);
    EXPECT_TRUE(Is(r, 7, 7, 8, 8));

    // Despite its name, this accepts a first rectangle that lies within the second: 1,1,9,9 fits
    // inside 0,0,10,10, while a right edge of 11 sticks out.
    EXPECT_EQ(CVRect::IsEqual(CVRect(1, 1, 9, 9), a), 1);
    EXPECT_EQ(CVRect::IsEqual(a, a), 1);
    EXPECT_EQ(CVRect::IsEqual(CVRect(1, 1, 11, 9), a), 0);
    EXPECT_EQ(CVRect::IsEqual(nullptr, a), 0);
}

TEST(Rect, SubtractCutsOneCoveredEdge)
{
    CVRect a(0, 0, 10, 10);
    // A cut is made only when b holds exactly two corners of a, and a corner here is the last
    // point inside, so 9 and not 10. With b ending at y = 10, row 9 is covered and four corners
    // count; ending at 9 leaves the lower two free, and top moves to 9.
    struct { CVRect b; int ret; CVRect want; } cases[] = {
        {CVRect(-5, -5, 15, 4), 1, CVRect(0, 4, 10, 10)},    // top edge covered
        {CVRect(-5, -5, 3, 15), 1, CVRect(3, 0, 10, 10)},    // left edge
        {CVRect(-5, 6, 15, 15), 1, CVRect(0, 0, 10, 6)},     // bottom edge
        {CVRect(7, -5, 15, 15), 1, CVRect(0, 0, 7, 10)},     // right edge
        {CVRect(-5, -5, 15, 15), 1, CVRect(0, 0, 10, 10)},   // all four corners: unchanged
        {CVRect(2, 2, 5, 5), 1, CVRect(0, 0, 10, 10)},       // no corner
        {CVRect(-5, -5, 5, 5), 1, CVRect(0, 0, 10, 10)},     // one corner
        {CVRect(-5, -5, 15, 10), 1, CVRect(0, 0, 10, 10)},   // reaches the last row: all corners
        {CVRect(-5, -5, 15, 9), 1, CVRect(0, 9, 10, 10)},    // leaves the last row
    };
    for (auto& c : cases) {
        CVRect out;
        EXPECT_EQ(out.SubtractRect(a, c.b), c.ret);
        EXPECT_TRUE(out == c.want) << c.b.left << "," << c.b.top << "," << c.b.right << "," << c.b.bottom << " -> "
                                   << out.left << "," << out.top << "," << out.right << "," << out.bottom;
    }
    CVRect out;
    // The first rectangle is still written to the output, although the return value is 0.
    EXPECT_EQ(out.SubtractRect(CVRect(3, 3, 3, 8), a), 0);  // an empty result reports 0
    EXPECT_TRUE(Is(out, 3, 3, 3, 8));
    EXPECT_EQ(out.SubtractRect(CVRect(0, 0, 10, 5), CVRect(-1, -1, 11, 3)), 1);
    EXPECT_TRUE(Is(out, 0, 3, 10, 5));
    EXPECT_EQ(out.SubtractRect(CVRect(0, 0, 10, 5), CVRect(-1, -1, 11, 5)), 1);  // whole: unchanged
    EXPECT_EQ(out.SubtractRect(nullptr, a), 0);
}

TEST(Rect, InPlaceAndCopies)
{
    CVRect r(10, 20, 30, 40);
    r.InflateRect(1, 2);
    EXPECT_TRUE(Is(r, 9, 18, 31, 42));
    r.DeflateRect(CVSize(1, 2));
    EXPECT_TRUE(Is(r, 10, 20, 30, 40));
    // A rectangle used as an operand is four separate margins: += gives 10-1, 20-2, 30+3, 40+4,
    // and -= moves each edge back inwards.
    CVRect sides(1, 2, 3, 4);
    r += (_VRect*)sides;
    EXPECT_TRUE(Is(r, 9, 18, 33, 44));
    r -= (_VRect*)sides;
    EXPECT_TRUE(Is(r, 10, 20, 30, 40));
    r.InflateRect((const _VRect*)nullptr);
    EXPECT_TRUE(Is(r, 10, 20, 30, 40));
    EXPECT_TRUE(Is(r + (const _VRect*)sides, 9, 18, 33, 44));
    EXPECT_TRUE(Is(r - sides, 11, 22, 27, 36));
    // A null operand differs by form: the in-place call above leaves the rectangle alone, while
    // the operator that returns a new value yields all zeros.
    EXPECT_TRUE(Is(r + (const _VRect*)nullptr, 0, 0, 0, 0));

    r.OffsetRect(CVPoint(5, -5));
    EXPECT_TRUE(Is(r, 15, 15, 35, 35));
    r -= CVSize(5, -5);
    EXPECT_TRUE(Is(r, 10, 20, 30, 40));
    EXPECT_TRUE(Is(r + CVPoint(1, 1), 11, 21, 31, 41));
    EXPECT_TRUE(Is(r - CVSize(1, 1), 9, 19, 29, 39));

    CVRect n(30, 40, 10, 20);
    n.NormalizeRect();
    EXPECT_TRUE(Is(n, 10, 20, 30, 40));
    CVRect::SwapLeftRight(nullptr);
    // Swapping does not look at the order, so it turns a normalized rectangle into a reversed one.
    n.SwapTopBottom();
    EXPECT_TRUE(Is(n, 10, 40, 30, 20));

    CVRect copy((const _VRect*)nullptr);
    EXPECT_TRUE(copy.IsRectNull());
    copy.CopyRect(nullptr);
    EXPECT_TRUE(copy.IsRectNull());
    copy.CopyRect(r);
    EXPECT_EQ(copy.EqualRect(r), 1);
    EXPECT_EQ(copy.EqualRect(nullptr), 0);
    EXPECT_TRUE(copy == r);
    EXPECT_FALSE(copy != r);
    // With a size, the second argument is added to the corner (1+3, 2+4); with a second point, it
    // is the opposite corner itself.
    EXPECT_TRUE(CVRect(CVPoint(1, 2), CVSize(3, 4)) == CVRect(1, 2, 4, 6));
    EXPECT_TRUE(CVRect(CVPoint(1, 2), CVPoint(3, 4)) == CVRect(1, 2, 3, 4));
    CVPoint tl = r.TopLeft();
    tl.x = 0;
    EXPECT_EQ(r.left, 10);  // a copy, not a reference
    EXPECT_TRUE(tl == CVPoint(0, 20));
    EXPECT_TRUE(r.BottomRight() == CVPoint(30, 40));
}

TEST(Point, PackedArithmeticAndWrap)
{
    // The low 16 bits are x and the high 16 bits are y, each read as signed: 0xFFFF becomes -1.
    EXPECT_TRUE(CVPoint(0xFFFF0001u) == CVPoint(1, -1));
    EXPECT_TRUE(CVPoint(0x80007FFFu) == CVPoint(32767, -32768));

    CVPoint p(3, 4);
    CVSize d = p - CVPoint(1, 1);
    EXPECT_TRUE(d == CVSize(2, 3));
    EXPECT_TRUE(p - CVSize(1, 1) == CVPoint(2, 3));
    EXPECT_TRUE(-p == CVPoint(-3, -4));
    EXPECT_TRUE(CVSize(1, 2) + CVPoint(10, 20) == CVPoint(11, 22));
    // The size is taken from the point, not the other way round: 10-1 and 20-2.
    EXPECT_TRUE(CVSize(1, 2) - CVPoint(10, 20) == CVPoint(9, 18));
    CVRect r(0, 0, 2, 2);
    EXPECT_TRUE(Is(p + (const _VRect*)r, 3, 4, 5, 6));
    // Here the point's coordinates are subtracted from the edges, 0-3, 0-4, 2-3, 2-4, so the
    // rectangle moves by -p.
    EXPECT_TRUE(Is(p - (const _VRect*)r, -3, -4, -1, -2));
    EXPECT_TRUE(Is(CVSize(1, 1) + (const _VRect*)nullptr, 0, 0, 0, 0));

    CVPoint big(INT32_MAX, INT32_MIN);
    big.Offset(1, -1);  // wraps without undefined behaviour
    EXPECT_TRUE(big == CVPoint(INT32_MIN, INT32_MAX));
    // The positive counterpart of INT32_MIN does not fit in 32 bits, so negation wraps back to the
    // same value.
    EXPECT_TRUE(-CVPoint(INT32_MIN, 0) == CVPoint(INT32_MIN, 0));

    _VPoint a = {1, 2}, b = {1, 2}, c = {2, 1};
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(CVPoint(a) != c);
}

}  // namespace
