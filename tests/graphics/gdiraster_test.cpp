#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

#include <string>
#include <vector>

#include "GDIRaster.h"
#include "RasterPeer.h"

using rasterpeer::Canvas;

namespace {

TEST(RasterContext, FreshContextState) {
    rasterpeer::EnsureGlobal();
    void* dc = GDICreateDC();
    ASSERT_NE(dc, nullptr);
    tagGDIPen* pen = GDIGetCurrentPen(dc);
    tagGDIBrush* brush = GDIGetCurrentBrush(dc);
    tagGDIFont* font = GDIGetCurrentFont(dc);
    tagGDIBITMAP* bm = GDIGetCurrentBitmap(dc);
    ASSERT_TRUE(pen && brush && font && bm);
    EXPECT_EQ(pen->width, 1);
    EXPECT_EQ(pen->colour, 0xFF000000u);
    EXPECT_EQ(pen->style, V_PS_SOLID);
    EXPECT_EQ(brush->colour, 0xFFFFFFFFu);
    EXPECT_EQ(brush->style, V_BS_SOLID);
    EXPECT_EQ(font->height, 16);
    EXPECT_EQ(font->width, 16);
    EXPECT_EQ(bm->width, 1);
    EXPECT_EQ(bm->height, 1);
    EXPECT_EQ(bm->bitsPerPixel, 32);
    EXPECT_EQ(GDIGetTextColor(dc), 0xFF000000u);
    EXPECT_EQ(GDIGetBkColor(dc), 0xFFFFFFFFu);
    EXPECT_EQ(GDIGetBkMode(dc), 2);
    EXPECT_EQ(GDISetTextRowExtra(dc, 5), 2);
    EXPECT_EQ(GDISetTextCharacterExtra(dc, 3), 0);
    EXPECT_EQ(GDISetTextCharacterExtra(dc, -1), static_cast<int>(0x80000000u));
    EXPECT_EQ(GDISetTextCharacterExtra(dc, 4), 3);  // the refused value left it at 3
    EXPECT_EQ(GDISetROP2(dc, static_cast<EVR2Mode>(4)), EVR2_DEFAULT);
    EXPECT_EQ(GDISetSmoothMode(dc, EVSMOOTH_NONE), EVSMOOTH_DEFAULT);
    EXPECT_EQ(GDISetTextColor(dc, 0xFF112233u), 0xFF000000u);
    EXPECT_EQ(GDISetBkColor(dc, 0xFF445566u), 0xFFFFFFFFu);
    const _VPoint o = GDISetViewportOrg(dc, 7, 8);
    EXPECT_EQ(o.x, 0);
    const _VPoint o2 = GDIOffsetViewportOrg(dc, 1, 2);
    EXPECT_EQ(o2.x, 7);
    EXPECT_EQ(o2.y, 8);
    const CVPoint prev = GDIMoveTo(dc, 3, 4);
    EXPECT_EQ(prev.x, 0);
    EXPECT_EQ(GDIGetCurrentPosition(dc).y, 4);

    void* copy = GDICreateCompatibleDC(dc);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GDIGetTextColor(copy), 0xFF112233u);
    ASSERT_TRUE(GDIGetCurrentPen(copy) && GDIGetCurrentBrush(copy));
    EXPECT_EQ(GDIGetCurrentPen(copy)->colour, 0xFF112233u);
    EXPECT_EQ(GDIGetCurrentBrush(copy)->colour, 0xFF445566u);
    EXPECT_EQ(GDIGetCurrentPosition(copy).x, 0);
    EXPECT_EQ(GDISetTextCharacterExtra(copy, 0), 4);
    EXPECT_EQ(GDIDeleteDC(copy), 1);
    EXPECT_EQ(GDIDeleteDC(dc), 1);
}

TEST(RasterContext, NullContextAnswers) {
    EXPECT_EQ(GDIDeleteDC(nullptr), 0);
    EXPECT_EQ(GDICreateCompatibleDC(nullptr), nullptr);
    EXPECT_EQ(GDISetTextColor(nullptr, 1), 0xFFFFFFFFu);
    EXPECT_EQ(GDIGetBkColor(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(GDISetTextRowExtra(nullptr, 1), static_cast<int>(0x80000000u));
    EXPECT_EQ(GDISetBkMode(nullptr, 1), 0);
    EXPECT_EQ(GDISetROP2(nullptr, EVR2_DEFAULT), static_cast<EVR2Mode>(-1));
    EXPECT_EQ(GDIGetCurrentPosition(nullptr).x, -1);
    EXPECT_EQ(GDIMoveTo(nullptr, 1, 1).y, -1);
    EXPECT_EQ(GDILineTo(nullptr, 1, 1, 0), 0);
    EXPECT_EQ(GDIGetCurrentPen(nullptr), nullptr);
    EXPECT_EQ(GDISelectStockObject(nullptr, 0), nullptr);
    EXPECT_EQ(GDIPolyline(nullptr, nullptr, 2, 255), 0);
    EXPECT_EQ(GDIDeletePen(nullptr), 0);
}

TEST(RasterContext, FontSizesAndNeedsName) {
    rasterpeer::EnsureGlobal();
    const unsigned short face[] = {'A', 0};
    EXPECT_EQ(GDICreateFont(12, 12, 0, 0, nullptr), nullptr);
    struct { int h, w, wantH, wantW; } cases[] = {{12, 0, 12, 12}, {0, 9, 9, 9}, {-3, 7, 7, 7}, {10, 6, 10, 6}};
    for (const auto& c : cases) {
        tagGDIFont* f = GDICreateFont(c.h, c.w, 0, 0, face);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->height, c.wantH) << c.h << "," << c.w;
        EXPECT_EQ(f->width, c.wantW) << c.h << "," << c.w;
        EXPECT_EQ(GDIDeleteFont(f), 1);
    }
    tagGDIPen* p = GDICreatePen(0, 1, 0);
    EXPECT_EQ(p->width, 1);  // width 0 becomes 1
    GDIDeletePen(p);
}

// Every object is freed exactly once whichever of its creator and its contexts lets go first;
// the sanitizer build reports a double free or a leak as a failure.
TEST(RasterContext, ObjectsFreedOnceInEveryOrder) {
    rasterpeer::EnsureGlobal();
    {  // creator deletes while selected: refused, the context frees it with itself
        void* dc = GDICreateDC();
        tagGDIPen* pen = GDICreatePen(2, 0xFF00FF00u, 0);
        tagGDIPen* initial = GDISelectPen(dc, pen);
        EXPECT_EQ(pen->refCount, 2);
        EXPECT_EQ(GDIDeletePen(pen), 0);
        EXPECT_EQ(GDIDeletePen(pen), 0);  // asking again changes nothing
        EXPECT_EQ(GDIDeletePen(initial), 1);
        EXPECT_EQ(GDIDeleteDC(dc), 1);
    }
    {  // context first, then the creator
        void* dc = GDICreateDC();
        tagGDIBrush* brush = GDICreateBrush(0xFF0000FFu, 0);
        tagGDIBrush* initial = GDISelectBrush(dc, brush);
        EXPECT_EQ(GDIDeleteBrush(initial), 1);
        EXPECT_EQ(GDIDeleteDC(dc), 1);
        EXPECT_EQ(brush->refCount, 1);
        EXPECT_EQ(GDIDeleteBrush(brush), 1);
    }
    {  // one bitmap in two contexts, its creator gone first
        void* a = GDICreateDC();
        void* b = GDICreateDC();
        tagGDIBITMAP* bm = GDICreateBitmap(4, 4, 32, nullptr);
        GDIDeleteBitmap(GDISelectBitmap(a, bm));
        GDIDeleteBitmap(GDISelectBitmap(b, bm));
        EXPECT_EQ(bm->refCount, 3);
        EXPECT_EQ(GDIDeleteBitmap(bm), 0);
        EXPECT_EQ(GDIDeleteDC(a), 1);
        EXPECT_EQ(GDIDeleteDC(b), 1);
    }
    {  // deselected after its creator gave up: the caller gets it back and can delete it
        void* dc = GDICreateDC();
        tagGDIFont* font = GDICreateFont(10, 10, 0, 0, reinterpret_cast<const unsigned short*>(u"F"));
        tagGDIFont* initial = GDISelectFont(dc, font);
        EXPECT_EQ(GDIDeleteFont(font), 0);
        EXPECT_EQ(GDISelectFont(dc, initial), font);
        EXPECT_EQ(GDIDeleteFont(font), 1);
        EXPECT_EQ(GDIDeleteDC(dc), 1);
    }
}

TEST(RasterContext, SelectBitmapOfOtherDepthRefused) {
    rasterpeer::EnsureGlobal();
    void* dc = GDICreateDC();
    tagGDIBITMAP* before = GDIGetCurrentBitmap(dc);
    tagGDIBITMAP* deep24 = GDICreateBmpAlpha(4, 4, 24, nullptr, nullptr);
    ASSERT_NE(deep24, nullptr);
    EXPECT_EQ(GDISelectBitmap(dc, deep24), nullptr);
    EXPECT_EQ(GDIGetCurrentBitmap(dc), before);
    EXPECT_EQ(deep24->refCount, 1);
    EXPECT_EQ(GDIDeleteBitmap(deep24), 1);
    EXPECT_EQ(GDISelectBitmap(dc, nullptr), nullptr);
    GDIDeleteDC(dc);
}

TEST(RasterContext, StockObjectsChangeInPlaceAndReturnTheOldLook) {
    rasterpeer::EnsureGlobal();
    void* dc = GDICreateDC();
    GDISetBrushColor(GDIGetCurrentBrush(dc), 0xFF123456u);
    struct { int index; uint32_t colour; uint16_t style; } brushes[] = {
        {0, 0xFFFFFFFFu, 0}, {1, 0xFFC6C3C6u, 0}, {2, 0xFF848284u, 0},
        {3, 0xFF424142u, 0}, {4, 0xFF000000u, 0}, {5, 0xFF123456u, V_BS_HOLLOW}};
    for (const auto& c : brushes) {
        tagGDIBrush* cur = GDIGetCurrentBrush(dc);
        GDISetBrushColor(cur, 0xFF123456u);
        GDISetBrushStyle(cur, 0);
        tagGDIBrush* old = static_cast<tagGDIBrush*>(GDISelectStockObject(dc, c.index));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(GDIGetCurrentBrush(dc), cur) << c.index;  // changed in place
        EXPECT_EQ(cur->colour, c.colour) << c.index;
        EXPECT_EQ(cur->style, c.style) << c.index;
        EXPECT_EQ(old->colour, 0xFF123456u);
        EXPECT_EQ(old->style, 0);
        // Selecting the returned record back restores the previous look.
        tagGDIBrush* replaced = GDISelectBrush(dc, old);
        EXPECT_EQ(GDIGetCurrentBrush(dc)->colour, 0xFF123456u);
        EXPECT_EQ(GDIGetCurrentBrush(dc)->style, 0);
        EXPECT_EQ(GDIDeleteBrush(replaced), 1);
        EXPECT_EQ(GDIDeleteBrush(old), 0);  // selected now
    }
    struct { int index; uint32_t colour; uint8_t style; } pens[] = {
        {6, 0xFFFFFFFFu, 0}, {7, 0xFF000000u, 0}, {8, 0xFF00AA00u, V_PS_NULL}};
    for (const auto& c : pens) {
        tagGDIPen* cur = GDIGetCurrentPen(dc);
        GDISetPenColor(cur, 0xFF00AA00u);
        GDISetPenStyle(cur, 0);
        GDISetPenWidth(cur, 3);
        tagGDIPen* old = static_cast<tagGDIPen*>(GDISelectStockObject(dc, c.index));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(cur->colour, c.colour);
        EXPECT_EQ(cur->style, c.style);
        EXPECT_EQ(old->width, 3);
        EXPECT_EQ(old->colour, 0xFF00AA00u);
        EXPECT_EQ(GDIDeletePen(old), 1);
    }
    EXPECT_EQ(GDISelectStockObject(dc, 9), nullptr);
    EXPECT_EQ(GDISelectStockObject(dc, -1), nullptr);
    GDIDeleteDC(dc);
}

// ---- One-pixel lines ----------------------------------------------------------------------------

std::vector<int> Row(const Canvas& c, int y) {
    std::vector<int> v;
    for (int x = 0; x < c.w; ++x) v.push_back(c.Cover(x, y));
    return v;
}

TEST(RasterLines, FullColourCases) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> full;  // pixels that get the whole colour
        int inked;                              // pixels touched at all
    } cases[] = {
        {"point", 3, 3, 3, 3, {{3, 3}, {4, 3}}, 2},
        {"horizontal", 1, 2, 6, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}, 6},
        {"vertical up", 2, 6, 2, 1, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}}, 6},
        {"diagonal", 1, 1, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, 5},
        {"anti-diagonal", 5, 1, 1, 5, {{1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}}, 5},
    };
    for (const auto& c : cases) {
        Canvas cv(8, 8);
        ASSERT_EQ(GDIDrawLineOneWidthSmooth(cv.dc, c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFFu), 1);
        int inked = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) inked += cv.Cover(x, y) != 0;
        EXPECT_EQ(inked, c.inked) << c.name;
        for (const auto& p : c.full) EXPECT_EQ(cv.At(p.first, p.second), 0xFFFFFFFFu) << c.name;
    }
}

TEST(RasterLines, ShallowLineSplitsEachColumnBetweenTwoPixels) {
    Canvas cv(8, 4);
    GDIDrawLineOneWidthSmooth(cv.dc, 0, 0, 4, 1, 0xFFFFFFFFu);
    // Weights in 1/1024 along the walk: 1024 | 768+256 | 512+512 | 768+256 | 1024, as 255 w / 1024.
    EXPECT_EQ(Row(cv, 0), (std::vector<int>{255, 191, 127, 63, 0, 0, 0, 0}));
    EXPECT_EQ(Row(cv, 1), (std::vector<int>{0, 63, 127, 191, 255, 0, 0, 0}));
    // The colour's alpha is not used; the pixel becomes opaque.
    Canvas half(4, 1, 0x00000000u);
    GDIDrawLineOneWidthSmooth(half.dc, 0, 0, 3, 0, 0x00FF0000u);
    EXPECT_EQ(half.At(1, 0), 0xFFFF0000u);
}

TEST(RasterLines, DottedLinesDrawEveryThirdStep) {
    Canvas cv(10, 10);
    GDIDrawLineOneWidthSmoothStyle(cv.dc, 0, 0, 6, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Row(cv, 0), (std::vector<int>{255, 0, 0, 255, 0, 0, 255, 0, 0, 0}));
    // Along y the counter runs down to 0, so the last pixel is drawn: 8 steps -> rows 2, 5, 8.
    Canvas v(4, 10);
    GDIDrawLineOneWidthSmoothStyle(v.dc, 1, 1, 1, 8, 0xFFFFFFFFu);
    std::vector<int> drawn;
    for (int y = 0; y < 10; ++y)
        if (v.Cover(1, y)) drawn.push_back(y);
    EXPECT_EQ(drawn, (std::vector<int>{2, 5, 8}));
}

TEST(RasterLines, ViewportOriginAndClipping) {
    Canvas cv(8, 8);
    GDISetViewportOrg(cv.dc, 2, 3);
    GDIDrawLineOneWidthSmooth(cv.dc, 0, 0, 2, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Row(cv, 3), (std::vector<int>{0, 0, 255, 255, 255, 0, 0, 0}));
    GDISetViewportOrg(cv.dc, 0, 0);
    // A line far through the bitmap draws only its inside part; one entirely outside draws nothing.
    GDIDrawLineOneWidthSmooth(cv.dc, -100, 6, 100, 6, 0xFFFFFFFFu);
    EXPECT_EQ(Row(cv, 6), (std::vector<int>(8, 255)));
    GDIDrawLineOneWidthSmooth(cv.dc, -100, -5, 100, -5, 0xFFFFFFFFu);
    GDIDrawLineOneWidthSmooth(cv.dc, 20, 0, 20, 7, 0xFFFFFFFFu);
    int inked = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) inked += cv.Cover(x, y) != 0;
    EXPECT_EQ(inked, 3 + 8);
}

TEST(RasterLines, PenChoosesTheLine) {
    Canvas cv(12, 12);
    tagGDIPen* pen = GDIGetCurrentPen(cv.dc);
    GDISetPenColor(pen, 0xFFFFFFFFu);
    // Width 0: neither a line nor a move; the polyline still draws one-pixel lines.
    GDISetPenWidth(pen, 0);
    GDIMoveTo(cv.dc, 1, 1);
    EXPECT_EQ(GDIDrawLine(cv.dc, 1, 1, 5, 1, 255), 0);
    EXPECT_EQ(GDILineTo(cv.dc, 5, 1, 0), 0);
    EXPECT_EQ(GDIGetCurrentPosition(cv.dc).x, 1);
    EXPECT_EQ(cv.Cover(3, 1), 0);
    _VPoint same[2] = {{8, 8}, {8, 8}};
    EXPECT_EQ(GDIPolyline(cv.dc, same, 2, 255), 1);
    EXPECT_EQ(cv.Cover(8, 8), 255);
    EXPECT_EQ(cv.Cover(9, 8), 255);  // two pixels for a pair of equal points
    // Width 1: a line, and the position moves.
    GDISetPenWidth(pen, 1);
    EXPECT_EQ(GDILineTo(cv.dc, 5, 1, 0), 1);
    EXPECT_EQ(GDIGetCurrentPosition(cv.dc).x, 5);
    EXPECT_EQ(cv.Cover(3, 1), 255);
    // Dotted whatever the width; another style draws nothing but succeeds.
    GDISetPenStyle(pen, V_PS_DOT);
    GDISetPenWidth(pen, 4);
    EXPECT_EQ(GDIDrawLine(cv.dc, 0, 4, 6, 4, 255), 1);
    EXPECT_EQ(cv.Cover(3, 4), 255);
    EXPECT_EQ(cv.Cover(4, 4), 0);
    GDISetPenStyle(pen, 7);
    EXPECT_EQ(GDIDrawLine(cv.dc, 0, 6, 6, 6, 255), 1);
    EXPECT_EQ(cv.Cover(3, 6), 0);
    // A wide solid pen draws the outline: a 4-pixel band around the line.
    GDISetPenStyle(pen, V_PS_SOLID);
    EXPECT_EQ(GDIDrawLine(cv.dc, 2, 9, 9, 9, 255), 1);
    EXPECT_EQ(cv.Cover(5, 7), 255);
    EXPECT_EQ(cv.Cover(5, 10), 255);
    EXPECT_EQ(cv.Cover(5, 11), 0);
}

// The walk gives each pixel of a column (or row) 1 - d of the colour, d its distance from the
// line: the coverage of a band one pixel thick across the major axis. Cairo fills that band;
// slopes up to 1/2 (the 45-degree line is exact, above).
TEST(RasterLines, CoverageMatchesCairoBand) {
    struct Seg { int x0, y0, x1, y1; } segs[] = {
        {2, 3, 40, 12}, {3, 30, 41, 20}, {5, 2, 14, 37}, {30, 3, 22, 38}, {2, 20, 41, 27}, {4, 5, 30, 18}, {20, 2, 34, 30}};
    for (const auto& s : segs) {
        const int W = 44, H = 40;
        Canvas cv(W, H);
        GDIDrawLineOneWidthSmooth(cv.dc, s.x0, s.y0, s.x1, s.y1, 0xFFFFFFFFu);
        const bool majorX = abs(s.y1 - s.y0) <= abs(s.x1 - s.x0);
        // Ends as pixel centres; the band runs from the first pixel's outer edge to the last one's.
        double ax = s.x0 + 0.5, ay = s.y0 + 0.5, bx = s.x1 + 0.5, by = s.y1 + 0.5;
        char shape[256];
        if (majorX) {
            if (ax > bx) { std::swap(ax, bx); std::swap(ay, by); }
            const double k = (by - ay) / (bx - ax);
            const double l = ax - 0.5, r = bx + 0.5;
            const double yl = ay - 0.5 * k, yr = by + 0.5 * k;
            snprintf(shape, sizeof shape, "poly %f %f %f %f %f %f %f %f\n", l, yl - 0.5, r, yr - 0.5, r, yr + 0.5, l,
                     yl + 0.5);
        } else {
            if (ay > by) { std::swap(ax, bx); std::swap(ay, by); }
            const double k = (bx - ax) / (by - ay);
            const double t = ay - 0.5, b = by + 0.5;
            const double xt = ax - 0.5 * k, xb = bx + 0.5 * k;
            snprintf(shape, sizeof shape, "poly %f %f %f %f %f %f %f %f\n", xt - 0.5, t, xt + 0.5, t, xb + 0.5, b,
                     xb - 0.5, b);
        }
        std::vector<unsigned char> ref;
        ASSERT_TRUE(rasterpeer::CairoCoverage(W, H, shape, &ref));
        int worst = 0;
        long ours = 0, theirs = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const int a = cv.Cover(x, y), b = ref[static_cast<size_t>(y) * W + x];
                if (abs(a - b) > worst) worst = abs(a - b);
                ours += a;
                theirs += b;
            }
        }
        // The walk samples each column at its centre where Cairo integrates over the pixel, so a
        // pixel may differ by up to about a quarter of the slope; the ink and its place agree:
        // along the major axis, each step's ink-weighted minor coordinate.
        EXPECT_LE(worst, 34) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
        EXPECT_NEAR(static_cast<double>(ours) / theirs, 1.0, 0.01) << s.x0 << "," << s.y0;
        const int from = (majorX ? std::min(s.x0, s.x1) : std::min(s.y0, s.y1)) + 1;
        const int to = (majorX ? std::max(s.x0, s.x1) : std::max(s.y0, s.y1)) - 1;
        for (int m = from; m <= to; ++m) {
            double wa = 0, wb = 0, ma = 0, mb = 0;
            for (int n = 0; n < (majorX ? H : W); ++n) {
                const int x = majorX ? m : n, y = majorX ? n : m;
                const int a = cv.Cover(x, y), b = ref[static_cast<size_t>(y) * W + x];
                wa += a;
                wb += b;
                ma += a * (n + 0.5);
                mb += b * (n + 0.5);
            }
            ASSERT_GT(wa, 0);
            EXPECT_NEAR(ma / wa, mb / wb, 0.06) << "step " << m << " of " << s.x0 << "," << s.y0;
        }
    }
}

TEST(RasterFill, RectColorClipsToTheBitmap) {
    Canvas cv(6, 4);
    EXPECT_EQ(GDISetRectColor(cv.dc, 4, -2, 10, 2, 0x80FFFFFFu), 1);
    EXPECT_EQ(cv.At(4, 0), 0x80FFFFFFu);  // stored as given, no blend
    EXPECT_EQ(cv.At(5, 1), 0x80FFFFFFu);
    EXPECT_EQ(cv.At(3, 1), 0xFF000000u);
    EXPECT_EQ(cv.At(4, 2), 0xFF000000u);
    EXPECT_EQ(GDISetRectColor(cv.dc, 7, 0, 9, 3, 0xFFFFFFFFu), 0);
    EXPECT_EQ(GDISetRectColor(cv.dc, -5, -5, -1, -1, 0xFFFFFFFFu), 0);
    EXPECT_EQ(GDISetRectColor(nullptr, 0, 0, 1, 1, 0), 0);
}

}  // namespace
