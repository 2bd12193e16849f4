// Scratch buffer, quicksorts, Douglas-Peucker and the view tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "CZVDBBuffer.h"
#include "CZVMTClipper.h"
#include "CZVMTDouglas.h"
#include "CZVMTQSorter.h"

namespace {

TEST(ScratchBuffer, GrowsOnlyAndKeepsUsedBytes)
{
    CZVDBBuffer b;
    char* p = b.Allocate(64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b.GetSize(), 64u);
    memcpy(p, "abcdef", 6);
    b.AddUsed(6);
    EXPECT_EQ(b.Allocate(32), p);  // not above the size: same block, used back to 0
    EXPECT_EQ(b.GetUsed(), 0u);
    // The block was not cleared when its used count went back to 0, so counting six bytes again
    // covers the same "abcdef".
    b.AddUsed(6);
    // A request for no bytes returns null, even though the second argument is not zero.
    EXPECT_EQ(b.GetBytes(0, 10), nullptr);
    // 6 used plus 58 requested is exactly the 64 available, so nothing grows. The used count does
    // not move either: that takes a call of AddUsed.
    EXPECT_EQ(b.GetBytes(58, 0), p + 6);  // fits
    // 6 used plus 100 exceeds 64, so the buffer grows to 6 + 100 + 20 = 126. The second argument
    // is spare room added when growing.
    char* q = b.GetBytes(100, 20);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(b.GetSize(), 126u);
    // Compared with a newly fetched base, because growing may move the block and leave the earlier
    // pointer p invalid.
    EXPECT_EQ(q, b.GetData() + 6);
    EXPECT_EQ(memcmp(b.GetData(), "abcdef", 6), 0);
    // Added to the 6 used bytes, this request would wrap round to 5 and seem to fit, so the sum
    // has to be guarded.
    EXPECT_EQ(b.GetBytes((size_t)-1, 0), nullptr);  // overflowing request, buffer unchanged
    EXPECT_EQ(b.GetSize(), 126u);
    b.Release();
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetSize() + b.GetUsed(), 0u);
    EXPECT_EQ(b.Init(16), 1);
}

// Compares instead of subtracting, since a difference of two distant ints can overflow. It reads
// just the first int of an element, so it also sorts structures that begin with their key.
int CompareInt(const void* a, const void* b)
{
    int x = *(const int*)a, y = *(const int*)b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The context is a factor: 1 keeps the order and -1 reverses it, which shows that the sorter hands
// the pointer through to the comparison.
int CompareIntDown(const void* a, const void* b, const void* context)
{
    return *(const int*)context * CompareInt(a, b);
}

TEST(QuickSort, MatchesStdSortWithDuplicates)
{
    std::mt19937 rng(24);
    for (int n : {0, 1, 2, 3, 7, 8, 9, 10, 31, 100, 1000, 5000}) {
        // A spread of 1 makes all values equal and 3 gives long runs of duplicates, which are hard
        // on partitioning. The largest spread makes duplicates rare.
        for (int spread : {1, 3, 50, 1 << 30}) {
            std::vector<int> v(n);
            for (int& x : v)
                x = (int)(rng() % (unsigned)spread);
            std::vector<int> want = v, got = v, down = v;
            std::sort(want.begin(), want.end());
            CZVBTQSorter::QSort(got.data(), got.size(), sizeof(int), CompareInt);
            EXPECT_EQ(got, want) << n << " " << spread;
            int minusOne = -1;
            CZVMTQSorter::QSort(down.data(), down.size(), sizeof(int), &minusOne, CompareIntDown);
            // Equal ints cannot be told apart, so the reversed ascending result is the one right
            // descending result, duplicates included.
            std::reverse(want.begin(), want.end());
            EXPECT_EQ(down, want) << n << " " << spread;
        }
    }
    // Already sorted and reversed inputs of every small size.
    for (int n = 0; n < 40; ++n) {
        std::vector<int> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = n - i;
        CZVBTQSorter::QSort(v.data(), v.size(), sizeof(int), CompareInt);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
    int one = 5;
    // A width of 0 or a null array must return without touching memory or calling the comparison
    // on it.
    CZVBTQSorter::QSort(&one, 1, 0, CompareInt);
    CZVBTQSorter::QSort(nullptr, 5, 4, CompareInt);
    EXPECT_EQ(one, 5);
}

TEST(QuickSort, WideElementsMoveWhole)
{
    // 4 + 37 bytes are padded to 44, so an element is much wider than one machine word and has to
    // be swapped in full.
    struct Rec {
        int key;
        char payload[37];
    };
    std::vector<Rec> v(300);
    for (int i = 0; i < 300; ++i) {
        // 300 elements share 101 keys, so each key occurs two or three times. The payload repeats
        // the key, and a half-moved element shows as a mismatch.
        v[i].key = (i * 7919) % 101;
        snprintf(v[i].payload, sizeof v[i].payload, "payload of %d", v[i].key);
    }
    CZVBTQSorter::QSort(v.data(), v.size(), sizeof(Rec), CompareInt);
    for (int i = 0; i < 300; ++i) {
        char want[37];
        snprintf(want, sizeof want, "payload of %d", v[i].key);
        EXPECT_STREQ(v[i].payload, want);
        if (i) {
            EXPECT_LE(v[i - 1].key, v[i].key);
        }
    }
}

// A reference of the split that works its ranges breadth first (the engine's goes depth first);
// the ranges are independent, so both must keep the same points.
std::vector<char> ReferenceKeep(const std::vector<int64_t>& xy, int64_t tol)
{
    const int n = (int)xy.size() / 2;
    std::vector<char> keep(n, 1);
    std::deque<std::pair<int, int>> ranges{{0, n - 1}};
    while (!ranges.empty()) {
        auto [f, l] = ranges.front();
        ranges.pop_front();
        if (l - f < 2)
            continue;
        // Starts below zero so that a point lying on the chord, at distance 0, can still become
        // the candidate.
        int64_t best = -1;
        int index = f;
        for (int i = f + 1; i < l; ++i) {
            int64_t d = CZVMTDouglas::ProjDis2(xy[2 * i], xy[2 * i + 1], xy[2 * f], xy[2 * f + 1], xy[2 * l],
                                               xy[2 * l + 1]);
            // A strict comparison keeps the first of several equally distant points. The choice
            // decides where the range is split, so it has to agree with the engine's.
            if (d > best) {
                best = d;
                index = i;
            }
        }
        // Squared distance against the tolerance as given, without squaring it: 90000 stands for
        // 300 units. A point at exactly the tolerance is kept.
        if (best < tol) {
            for (int i = f + 1; i < l; ++i)
                keep[i] = 0;
            continue;
        }
        // The split point ends one range and starts the other, so it is never an inner point again
        // and stays kept.
        ranges.push_back({f, index});
        ranges.push_back({index, l});
    }
    return keep;
}

TEST(DouglasPeucker, SmallCasesAndRefusals)
{
    CZVDBBuffer scratch;
    // In the last case (20, 0) lies on the line through (0, 0) and (10, 0) but past its end.
    // Measured to that end its squared distance is 100, so it stays, and (5, 0) then stays at 25
    // from the end of the chord (20, 0) to (10, 0).
    struct Case {
        std::vector<int16_t> pts;  // 2-D
        int tolerance;
        int result;
        std::vector<int16_t> after;
    } cases[] = {
        {{0, 0, 5, 5, 10, 10}, 1, 1, {0, 0, 10, 10}},                // collinear middle goes
        {{0, 0, 5, 1, 10, 0}, 1, 1, {0, 0, 5, 1, 10, 0}},            // at distance 1: stays
        {{0, 0, 5, 1, 10, 0}, 2, 1, {0, 0, 10, 0}},
        {{0, 0, 10, 0}, 1, 0, {0, 0, 10, 0}},                        // two points
        {{0, 0, 5, 5, 10, 10}, 0, 0, {0, 0, 5, 5, 10, 10}},          // tolerance 0
        {{0, 0, 20, 0, 5, 0, 10, 0}, 1, 1, {0, 0, 20, 0, 5, 0, 10, 0}},  // beyond the chord: to its end
    };
    for (const Case& c : cases) {
        std::vector<int16_t> v = c.pts;
        uint16_t n = (uint16_t)(v.size() / 2);
        uint32_t len = (uint32_t)(v.size() * 2);
        EXPECT_EQ(CZVMTDouglas::DouglasPeucker(v.data(), len, n, c.tolerance, &scratch), c.result);
        // The count is rewritten in place and the kept points are packed to the front. After a
        // refusal it is unchanged, so the whole array is compared.
        v.resize(n * 2);
        EXPECT_EQ(v, c.after);
        EXPECT_EQ(len, n * 4u);
    }
    // 3-D: z travels with its point.
    int16_t p3[] = {0, 0, 7, 5, 5, 8, 10, 10, 9};
    uint16_t n = 3;
    // The layout follows from length and count: 18 bytes for 3 points are 6 per point, so three
    // coordinates. Two points remain, hence 12 bytes.
    uint32_t len = sizeof p3;
    ASSERT_EQ(CZVMTDouglas::DouglasPeucker(p3, len, n, 1, &scratch), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(len, 12u);
    EXPECT_EQ(p3[5], 9);
    // A length fitting neither layout, a missing buffer or array.
    int16_t p[] = {0, 0, 5, 5, 10, 10, 0, 0};
    n = 3;
    // Three points need 12 bytes in 2-D or 18 in 3-D. With 14 the call is refused and the count
    // stays as it was.
    len = 14;
    EXPECT_EQ(CZVMTDouglas::DouglasPeucker(p, len, n, 1, &scratch), 0);
    EXPECT_EQ(n, 3);
    // Back to a valid length, so the missing buffer or array is the sole reason for the next two
    // refusals.
    len = 12;
    EXPECT_EQ(CZVMTDouglas::DouglasPeucker(p, len, n, 1, nullptr), 0);
    EXPECT_EQ(CZVMTDouglas::DouglasPeucker((int16_t*)nullptr, len, n, 1, &scratch), 0);
    EXPECT_EQ(n, 3);
}

TEST(DouglasPeucker, DistancesStayExactNearTheWorldEdge)
{
    // Differences of 2^26 overflow 32-bit products; the squared distances here are exact.
    const int64_t e = 1LL << 25;
    // In the last case the line rises by 1 over 2^26, so it is about 1/2 high at x = 3. The
    // distance is about 2^20 - 1/2, whose square rounds down to 2^40 - 2^20 = 1099510579200.
    struct Case {
        int64_t p[2], a[2], b[2];
        int64_t want;
    } cases[] = {
        {{0, 3}, {-e, 0}, {e, 0}, 9},                       // perpendicular
        {{e + 4, 3}, {-e, 0}, {e, 0}, 25},                  // past b: to b
        {{-e - 1, 0}, {-e, 0}, {e, 0}, 1},                  // before a: to a
        {{e, e}, {-e, -e}, {-e, -e}, 8 * e * e},            // a == b
        {{0, 1}, {-e, -e}, {e, e}, 0},                      // 1/2 rounded down
        {{-e, e}, {-e, -e}, {e, e}, 2 * e * e},
        {{3, 1 << 20}, {-e, 0}, {e, 1}, 1099510579200LL},  // cross product above 2^32
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZVMTDouglas::ProjDis2(c.p[0], c.p[1], c.a[0], c.a[1], c.b[0], c.b[1]), c.want);
    _VPoint p{0, 3}, a{-(int32_t)e, 0}, b{(int32_t)e, 0};
    EXPECT_EQ(CZVMTDouglas::GetOGProjDis2(p, a, b), 9.0);
}

TEST(DouglasPeucker, LongLineNearTwoToThe25MatchesTheReference)
{
    // 65535 points: a recursive split would go 65535 deep on this staircase.
    CZVDBBuffer scratch;
    for (int shape = 0; shape < 4; ++shape) {
        // Seeded with the shape number, so the noise is the same on every run.
        std::mt19937 rng(shape);
        std::vector<int32_t> v;
        std::vector<int64_t> xy;
        // A zigzag is split one point at a time, so its cost grows with the square of its length:
        // the reference checks a short one, the long one is checked by its invariant below.
        const int n = shape == 2 ? 3001 : 65535;
        for (int i = 0; i < n; ++i) {
            int64_t x, y;
            if (shape == 0) {         // convex arc: every split peels one point
                x = (1 << 25) - 40000 + i;
                // Widened before multiplying: 65534 squared does not fit a signed 32-bit int.
                y = (1 << 25) - 40000 + (int64_t)i * i / 8192;
            } else if (shape == 1) {  // noise along a long diagonal
                x = -(1 << 25) + (int64_t)i * 1000 + (int)(rng() % 300);
                y = -(1 << 25) + (int64_t)i * 1000 + (int)(rng() % 300);
            } else {                  // zigzag, short and long
                x = (1 << 25) - 70000 + i;
                // Neighbours differ by 37 in y, a square of 1369 and far above the tolerance of 16
                // used for the long line.
                y = (1 << 25) - 100 + (i % 2) * 37;
            }
            v.push_back((int32_t)x);
            v.push_back((int32_t)y);
            xy.push_back(x);
            xy.push_back(y);
        }
        if (shape == 3) {
            // Every point dropped lies within the tolerance of the chord of the points kept around it.
            std::vector<int32_t> w = v;
            // 65535 is the largest count a uint16_t can hold, so this is the longest line the
            // interface accepts. At 8 bytes per point the length is 524280.
            uint16_t count = n;
            uint32_t len = n * 8;
            ASSERT_EQ(CZVMTDouglas::DouglasPeucker(w.data(), len, count, 16, &scratch), 1);
            ASSERT_GE(count, 2);
            EXPECT_EQ(w[0], v[0]);
            EXPECT_EQ(w[2 * count - 1], v[2 * n - 1]);
            int k = 0;
            for (int i = 0; i < n; ++i) {
                // x grows by one per point in this shape, so comparing x is enough to recognise a
                // kept point. k is the index of the next one expected.
                if (v[2 * i] == w[2 * k]) {
                    ++k;
                    continue;
                }
                // The first and last points are kept, so a dropped point always has a kept one on
                // either side: k - 1 before it and k after it.
                EXPECT_LT(CZVMTDouglas::ProjDis2(v[2 * i], v[2 * i + 1], w[2 * k - 2], w[2 * k - 1], w[2 * k],
                                                 w[2 * k + 1]),
                          16);
            }
            // Each returned point was met in its original order, so none was invented, repeated or
            // moved.
            EXPECT_EQ(k, count);
            continue;
        }
        for (int tol : {1, 16, 90000}) {
            std::vector<int32_t> w = v;
            std::vector<char> keep = ReferenceKeep(xy, tol);
            uint16_t count = n;
            uint32_t len = n * 8;
            ASSERT_EQ(CZVMTDouglas::DouglasPeucker(w.data(), len, count, tol, &scratch), 1);
            std::vector<int32_t> want;
            for (int i = 0; i < n; ++i) {
                if (keep[i]) {
                    want.push_back(v[2 * i]);
                    want.push_back(v[2 * i + 1]);
                }
            }
            // Cut to the returned count, since the call leaves the vector's size alone and what
            // lies behind the kept points is not part of the result.
            w.resize(count * 2);
            EXPECT_EQ(w, want) << "shape " << shape << " tolerance " << tol;
            EXPECT_EQ(len, count * 8u);
        }
    }
}

TEST(Clipper, PointInPolygon)
{
    const CVPoint square[4] = {CVPoint(0, 0), CVPoint(10, 0), CVPoint(10, 10), CVPoint(0, 10)};
    struct Case {
        int x, y, inside;
    } cases[] = {
        {5, 5, 1}, {0, 5, 1}, {10, 5, 0}, {15, 5, 0}, {5, 0, 1}, {5, 10, 0}, {-1, 5, 0}, {5, -1, 0},
    };
    for (const Case& c : cases) {
        CVPoint p(c.x, c.y);
        EXPECT_EQ(CZVMTClipper::IsPointInPolygon(&p, square, 4), c.inside) << c.x << "," << c.y;
    }
    CVPoint p(5, 5);
    // Without vertices nothing can be inside, and a null point gives the same 0.
    EXPECT_EQ(CZVMTClipper::IsPointInPolygon(&p, square, 0), 0);
    EXPECT_EQ(CZVMTClipper::IsPointInPolygon(nullptr, square, 4), 0);
}

TEST(Clipper, BoundIntersect)
{
    // Spans 0 to 100 on both axes, with the second argument above the fourth, so the test has to
    // cope with a y axis that points up.
    CVRect r(0, 100, 100, 0);
    // The band from y = 48 to 52 has no vertex in the rectangle and covers none of its corners,
    // yet it overlaps because it contains the centre (50, 50).
    struct Case {
        const char* what;
        std::vector<CVPoint> quad;
        int overlap;
    } cases[] = {
        {"covers", {CVPoint(-10, -10), CVPoint(110, -10), CVPoint(110, 110), CVPoint(-10, 110)}, 1},
        {"inside", {CVPoint(40, 40), CVPoint(60, 40), CVPoint(60, 60), CVPoint(40, 60)}, 1},
        {"vertex on border", {CVPoint(100, 50), CVPoint(200, 50), CVPoint(200, 60), CVPoint(100, 60)}, 1},
        {"apart", {CVPoint(200, 200), CVPoint(300, 200), CVPoint(300, 300), CVPoint(200, 300)}, 0},
        {"band over the centre", {CVPoint(-50, 48), CVPoint(150, 48), CVPoint(150, 52), CVPoint(-50, 52)}, 1},
        {"thin band between samples", {CVPoint(-50, 1), CVPoint(150, 1), CVPoint(150, 2), CVPoint(-50, 2)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZVMTClipper::IsBoundIntersect(&r, c.quad.data(), (int)c.quad.size()), c.overlap) << c.what;
    EXPECT_EQ(CZVMTClipper::IsBoundIntersect(nullptr, cases[0].quad.data(), 4), 0);
}

}  // namespace
