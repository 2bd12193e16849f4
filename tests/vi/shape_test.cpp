/*
 * Checks shapes made of parts, where each part is an array of points, in a 2D and a 3D form. Small
 * helpers turn point lists into arrays and read parts back, so that whole parts can be compared in
 * one step. A part must exist before points can be added to it, and type and bounding box are kept
 * apart from the parts, so several tests set them by hand. Coordinates are stored as integers in
 * hundredths of the floating-point unit, and the cases follow them through adding, copying,
 * cutting and cleaning.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "CComplexPt.h"
#include "CVMem.h"

namespace {

// Writing at index GetSize() is one past the end, so each SetAtGrow call appends; an empty list
// gives an empty array.
CVPointArray MakePart(const std::vector<_VPoint>& pts)
{
    CVPointArray a;
    for (const _VPoint& p : pts)
        a.SetAtGrow(a.GetSize(), p);
    return a;
}

// A missing part has a content size of 0 and so comes back as an empty vector, the same as an
// empty part. Check the part count separately.
std::vector<_VPoint> PartPoints(const CComplexPt& s, int i)
{
    std::vector<_VPoint> v;
    for (int j = 0; j < s.GetPartContentSize(i); ++j)
        v.push_back(s.GetPartPt(i, j));
    return v;
}

bool SameMBR(const tagMBR& a, const tagMBR& b)
{
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

}  // namespace

TEST(Shape, ConstructionAndLookups)
{
    CComplexPt empty;
    EXPECT_EQ(VECTOR_TYPE_NONE, empty.GetType());
    EXPECT_TRUE(SameMBR(tagMBR{0, 0, 0, 0}, empty.GetMBR()));
    EXPECT_EQ(0, empty.GetPartSize());

    CComplexPt pt(_VPoint{7, -3});
    EXPECT_EQ(VECTOR_TYPE_POINT, pt.GetType());
    EXPECT_TRUE(SameMBR(tagMBR{7, -3, 7, -3}, pt.GetMBR()));
    ASSERT_EQ(1, pt.GetPartSize());
    EXPECT_EQ((_VPoint{7, -3}), pt.GetPartPt(0, 0));
    // Each part is a counted block of one array object.
    EXPECT_EQ(1u, VCountOf(pt.GetPart(0)));

    // Missing parts and points read as null, 0 and zero points.
    struct { int i, j; } missing[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // Index 1 equals both the part count and the point count here, so it is the first one past the
    // end; -1 lies before the start.
    for (auto m : missing) {
        EXPECT_EQ((_VPoint{0, 0}), pt.GetPartPt(m.i, m.j)) << m.i << "," << m.j;
        _VDPoint d = pt.GetPartDPt(m.i, m.j);
        EXPECT_EQ(0.0, d.x);
        EXPECT_EQ(0.0, d.y);
    }
    EXPECT_EQ(nullptr, pt.GetPart(-1));
    EXPECT_EQ(nullptr, pt.GetPart(1));
    EXPECT_EQ(0, pt.GetPartContentSize(1));

    CComplexPt3D pt3(_VPoint3{1, 2, 3});
    EXPECT_EQ(VECTOR_TYPE_POINT, pt3.GetType());
    // The bounding box covers x and y only; z = 3 has no place in it.
    EXPECT_TRUE(SameMBR(tagMBR{1, 2, 1, 2}, pt3.GetMBR()));
    _VPoint3 got = pt3.GetPartPt(0, 0);
    EXPECT_EQ(3, got.z);
    _VPoint3 none = pt3.GetPartPt(0, 1);
    EXPECT_EQ(0, none.x | none.y | none.z);
}

TEST(Shape, AddersAndUnitScaling)
{
    CComplexPt s;
    _VPoint p{1, 1};
    EXPECT_EQ(0, s.AddPartPt(0, p));  // no part yet: nothing added
    EXPECT_EQ(0, s.AddPart(nullptr));
    // The failed calls must not have created a part on the way.
    EXPECT_EQ(0, s.GetPartSize());

    CVPointArray none;
    ASSERT_EQ(1, s.AddPart(&none));  // an empty array gives an empty part
    EXPECT_EQ(0, s.GetPartContentSize(0));
    EXPECT_EQ(VECTOR_TYPE_NONE, s.GetType());  // adding parts sets neither type nor MBR

    // Values are multiplied by 100 and the fraction is dropped: 1.239 becomes 123.9 and then 123.
    // Results beyond the 32-bit range stop at its ends, and NaN is stored as 0.
    struct { double in_x, in_y; int32_t x, y; } scale[] = {
        {1.239, -1.239, 123, -123},
        {0.009, -0.009, 0, 0},  // toward zero, not down
        {123.45, -0.05, 12345, -5},
        {1e12, -1e12, INT32_MAX, INT32_MIN},  // clamped before the conversion
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0, INT32_MAX},
    };
    for (auto& c : scale) {
        _VDPoint d{c.in_x, c.in_y};
        ASSERT_EQ(1, s.AddPartDPt(0, d));
        // New points go to the end, so the one just added sits at size - 1.
        _VPoint got = s.GetPartPt(0, s.GetPartContentSize(0) - 1);
        EXPECT_EQ(c.x, got.x) << c.in_x;
        EXPECT_EQ(c.y, got.y) << c.in_y;
    }
    // Index 2 is the third row of the table; reading divides by 100 again.
    _VDPoint back = s.GetPartDPt(0, 2);  // stored (12345, -5)
    EXPECT_DOUBLE_EQ(123.45, back.x);
    EXPECT_DOUBLE_EQ(-0.05, back.y);
    _VDPoint d{1, 1};
    EXPECT_EQ(0, s.AddPartDPt(1, d));

    CComplexPt3D s3;
    CVPoint3Array none3;
    s3.AddPart(&none3);
    _VDPoint3 d3{1.239, -1.239, 0.5};
    ASSERT_EQ(1, s3.AddPartDPt(0, d3));
    _VPoint3 g3 = s3.GetPartPt(0, 0);
    EXPECT_EQ(123, g3.x);
    EXPECT_EQ(-123, g3.y);
    // The height uses the same factor as x and y: 0.5 is stored as 50.
    EXPECT_EQ(50, g3.z);
    _VDPoint3 b3 = s3.GetPartDPt(0, 0);
    EXPECT_DOUBLE_EQ(0.5, b3.z);
}

TEST(Shape, DeepCopiesOwnTheirParts)
{
    CComplexPt src;
    src.m_type = VECTOR_TYPE_LINE;
    // This box does not match the points added below, so finding it in a copy shows that it was
    // copied and not computed again. The empty middle part must survive copying too.
    src.m_mbr = tagMBR{-10, -20, 30, 40};
    CVPointArray a = MakePart({{1, 1}, {2, 2}, {3, 3}, {4, 4}}), b, c = MakePart({{-5, 5}, {6, -6}});
    src.AddPart(&a);
    src.AddPart(&b);
    src.AddPart(&c);

    CComplexPt copy(src);
    CComplexPt assigned;
    assigned = CComplexPt(_VPoint{9, 9});  // assignment first cleans what was there
    assigned = src;
    for (CComplexPt* s : {&copy, &assigned}) {
        EXPECT_EQ(VECTOR_TYPE_LINE, s->GetType());
        EXPECT_TRUE(SameMBR(src.GetMBR(), s->GetMBR()));
        ASSERT_EQ(3, s->GetPartSize());
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(src.GetPart(i), s->GetPart(i));
            EXPECT_EQ(PartPoints(src, i), PartPoints(*s, i));
        }
    }
    // Changing the copy, once by growing a part and once in place, must leave the source as it
    // was.
    _VPoint extra{100, 100};
    copy.AddPartPt(1, extra);
    (*copy.GetPart(0))[0].x = 77;
    EXPECT_EQ(0, src.GetPartContentSize(1));
    EXPECT_EQ(1, src.GetPartPt(0, 0).x);

    CComplexPt& self = assigned;
    // Since assignment cleans its target first, assigning a shape to itself would lose the parts
    // unless that case is caught.
    assigned = self;
    EXPECT_EQ(3, assigned.GetPartSize());
    EXPECT_EQ(PartPoints(src, 2), PartPoints(assigned, 2));

    // 3D copies, and the 2D-to-3D fill in whole units.
    CComplexPt flat;
    flat.m_type = VECTOR_TYPE_AREA;
    // Filling the 3D shape divides the points by 100 toward zero, so -199 becomes -1 and 250
    // becomes 2, but the box is taken over undivided.
    flat.m_mbr = tagMBR{-199, 250, -199, 250};
    CVPointArray one = MakePart({{-199, 250}, {199, -250}, {-100, 100}});
    flat.AddPart(&one);
    CComplexPt3D solid;
    solid = flat;
    EXPECT_EQ(VECTOR_TYPE_AREA, solid.GetType());
    EXPECT_TRUE(SameMBR(flat.GetMBR(), solid.GetMBR()));  // MBR keeps the 2D values
    ASSERT_EQ(1, solid.GetPartSize());
    _VPoint3 expect[] = {{-1, 2, 0}, {1, -2, 0}, {-1, 1, 0}};
    for (int j = 0; j < 3; ++j) {
        _VPoint3 g = solid.GetPartPt(0, j);
        EXPECT_EQ(expect[j].x, g.x);
        EXPECT_EQ(expect[j].y, g.y);
        EXPECT_EQ(0, g.z);
    }
    CComplexPt3D solid2(solid);
    EXPECT_NE(solid.GetPart(0), solid2.GetPart(0));
    EXPECT_EQ(3, solid2.GetPartContentSize(0));
    // The casts choose between the 2D and the 3D overload, which a bare nullptr could not do.
    EXPECT_EQ(0, solid2.AddPart((CVPointArray*)nullptr));
    EXPECT_EQ(0, solid2.AddPart((CVPoint3Array*)nullptr));
}

TEST(Shape, MidCutsOnePart)
{
    CComplexPt s;
    s.m_type = VECTOR_TYPE_LINE;
    CVPointArray six = MakePart({{0, 0}, {10, -5}, {3, 8}, {-7, 2}, {5, 5}, {100, 100}});
    s.AddPart(&six);

    // Both ends are included: 2 to 4 takes (3,8), (-7,2) and (5,5), whose box is -7,2,5,8. An
    // index out of range gives a shape with no parts, unlike a reversed range.
    struct Case {
        int part, from, to;
        int parts, points;
        tagMBR mbr;
    } cases[] = {
        {0, 2, 4, 1, 3, {-7, 2, 5, 8}},
        {0, 0, 5, 1, 6, {-7, -5, 100, 100}},
        {0, 3, 3, 1, 1, {-7, 2, -7, 2}},
        {0, 4, 2, 1, 0, {0, 0, 0, 0}},  // from > to: one empty part
        {1, 0, 1, 0, 0, {0, 0, 0, 0}},  // part index equal to the part count
        {0, 0, 6, 0, 0, {0, 0, 0, 0}},  // to equal to the point count
        {0, -1, 2, 0, 0, {0, 0, 0, 0}},
        {-1, 0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CComplexPt m = s.Mid(c.part, c.from, c.to);
        SCOPED_TRACE(testing::Message() << c.part << " " << c.from << " " << c.to);
        // The source is a line, yet its type is not passed on to the cut.
        EXPECT_EQ(VECTOR_TYPE_NONE, m.GetType());
        ASSERT_EQ(c.parts, m.GetPartSize());
        EXPECT_EQ(c.points, m.GetPartContentSize(0));
        EXPECT_TRUE(SameMBR(c.mbr, m.GetMBR()));
        for (int j = 0; j < c.points; ++j)
            EXPECT_EQ(s.GetPartPt(0, c.from + j), m.GetPartPt(0, j));
    }
}

TEST(Shape, CleanEmptiesAndAllowsRefill)
{
    for (int round = 0; round < 2; ++round) {
        CComplexPt s(_VPoint{5, 6});
        CVPointArray two = MakePart({{1, 2}, {3, 4}});
        s.AddPart(&two);
        s.Clean();
        EXPECT_EQ(VECTOR_TYPE_NONE, s.GetType());
        EXPECT_TRUE(SameMBR(tagMBR{0, 0, 0, 0}, s.GetMBR()));
        EXPECT_EQ(0, s.GetPartSize());
        // The array can be added again after Clean, because the shape never held the caller's own
        // points.
        ASSERT_EQ(1, s.AddPart(&two));
        EXPECT_EQ((_VPoint{3, 4}), s.GetPartPt(0, 1));

        CComplexPt3D s3(_VPoint3{1, 1, 1});
        s3.Clean();
        EXPECT_EQ(0, s3.GetPartSize());
        EXPECT_EQ(VECTOR_TYPE_NONE, s3.GetType());
        // A 3D shape also accepts a 2D array as a part.
        EXPECT_EQ(1, s3.AddPart(&two));
        EXPECT_EQ(2, s3.GetPartContentSize(0));
    }
}
