// The raster's anti-aliased polygon filler (exact area coverage of 1/256-pixel cells, non-zero
// winding), the outlines of wide polylines, and the polygon, ellipse and rounded rectangle.
#include <math.h>
#include <stdlib.h>

#include <utility>
#include <vector>

#include "CVMem.h"
#include "EdgeEx.h"
#include "GDIClip.h"
#include "GDIRaster.h"
#include "GDIRasterInternal.h"

using namespace gdiraster;

namespace {

tagGDIDC* AsDC(void* dc) { return static_cast<tagGDIDC*>(dc); }

// One pixel's share of the edges crossing it on the current row: cover is the signed vertical
// extent in 1/256 pixel, area the cover times twice the mean horizontal position in the pixel.
struct Cell {
    // Pixel column. Several cells of one row may share it until they are merged or summed.
    int32_t x;
    // Positive for one edge direction and negative for the other, so the two sides of a shape
    // cancel when summed along the row.
    int32_t cover;
    // Scaled so that area >> 9 is the uncovered part left of the edge. A vertical edge through the
    // middle of a pixel over the full row has cover 256 and area (128 + 128) * 256 = 65536; 65536
    // >> 9 is 128, leaving 256 - 128 = 128, half coverage.
    int32_t area;
};

void InsertionSort(Cell* c, int n) {
    for (int i = 1; i < n; ++i) {
        const Cell v = c[i];
        int j = i - 1;
        while (j >= 0 && c[j].x > v.x) {
            c[j + 1] = c[j];
            --j;
        }
        c[j + 1] = v;
    }
}

// Quicksort on the median of three; runs of at most 9 cells are finished by insertion sort.
void SortCells(Cell* c, int n) {
    while (n > 9) {
        const int mid = n / 2;
        // These three swaps leave c[0] <= c[mid] <= c[n - 1]. Besides choosing the pivot, they put
        // a stopper at both ends, which is why the scans below need no bounds check.
        if (c[mid].x < c[0].x) { const Cell t = c[mid]; c[mid] = c[0]; c[0] = t; }
        if (c[n - 1].x < c[0].x) { const Cell t = c[n - 1]; c[n - 1] = c[0]; c[0] = t; }
        if (c[n - 1].x < c[mid].x) { const Cell t = c[n - 1]; c[n - 1] = c[mid]; c[mid] = t; }
        const int pivot = c[mid].x;
        int i = 0, j = n - 1;
        while (i <= j) {
            while (c[i].x < pivot) ++i;
            while (c[j].x > pivot) --j;
            // Equal keys are swapped too, so both indices advance past them and the loop ends even
            // when all cells share one column.
            if (i <= j) {
                const Cell t = c[i];
                c[i] = c[j];
                c[j] = t;
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part, loop on the larger.
        if (j + 1 < n - i) {
            SortCells(c, j + 1);
            c += i;
            n -= i;
        } else {
            SortCells(c + i, n - i);
            n = j + 1;
        }
    }
    InsertionSort(c, n);
}

// floor(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

// Collects the cells of one row in the order the edges produce them. The store is reused by
// setting count to 0, and the cells must be sorted before they are summed.
struct RowCells {
    Cell* cells;
    int count;
    int capacity;
    int width;  // bitmap width: a cell there (the right clip edge) only ends the last span

    // Cells of one x can be summed, so a full store is compacted by sorting and merging; a row
    // has at most width + 1 distinct columns, which always fit the 2 x width cells.
    void Compact() {
        SortCells(cells, count);
        int n = 0;
        for (int i = 0; i < count; ++i) {
            if (n > 0 && cells[n - 1].x == cells[i].x) {
                cells[n - 1].cover += cells[i].cover;
                cells[n - 1].area += cells[i].area;
            } else {
                cells[n++] = cells[i];
            }
        }
        count = n;
    }

    void Add(int x, int cover, int area) {
        // Cells right of the clip edge influence no visible pixel, because cover acts only on
        // columns to their right. Empty cells are dropped as well, so stretches that only touch a
        // pixel boundary take no room.
        if (x > width || (cover == 0 && area == 0)) return;
        if (x < 0) x = 0;
        // Only the most recent cell is tested, which catches consecutive stretches in one pixel
        // cheaply. Other duplicates stay until Compact or until the sweep sums them.
        if (count > 0 && cells[count - 1].x == x) {
            cells[count - 1].cover += cover;
            cells[count - 1].area += area;
            return;
        }
        if (count == capacity) {
            Compact();
            if (count == capacity) return;
        }
        cells[count++] = Cell{x, cover, area};
    }

    // The stretch of an edge inside one row, from (x1, y1) to (x2, y2): x in 24.8, y in 0..256 within
    // the row. It is split exactly where it crosses pixel boundaries.
    void Line(int x1, int y1, int x2, int y2) {
        // A horizontal stretch has no vertical extent and therefore no cover.
        if (y1 == y2) return;
        int ex1 = x1 >> 8;
        const int ex2 = x2 >> 8;
        const int fx1 = x1 & 255, fx2 = x2 & 255;
        if (ex1 == ex2) {
            Add(ex1, y2 - y1, (fx1 + fx2) * (y2 - y1));
            return;
        }
        int64_t dx = static_cast<int64_t>(x2) - x1;
        const int64_t dyAll = static_cast<int64_t>(y2) - y1;
        // p / dx is the height gained before the first pixel boundary: the distance to the right
        // boundary here, or to the left one in the branch below.
        int64_t p = (256 - fx1) * dyAll;
        int first = 256, incr = 1;
        if (dx < 0) {
            p = fx1 * dyAll;
            // Going left, a pixel is left at its position 0 and the next one is entered at 256,
            // the reverse of going right.
            first = 0;
            incr = -1;
            dx = -dx;
        }
        int64_t delta = FloorDiv(p, dx);
        int64_t mod = p - delta * dx;
        Add(ex1, static_cast<int>(delta), static_cast<int>((fx1 + first) * delta));
        ex1 += incr;
        int64_t y = y1 + delta;
        if (ex1 != ex2) {
            // A full pixel column raises y by 256 * dyAll / dx, split into a whole part and a
            // remainder. The remainders gather in mod, and each time they make up a whole unit one
            // column gets one more, so no rounding error builds up.
            const int64_t full = 256 * dyAll;
            const int64_t lift = FloorDiv(full, dx);
            const int64_t rem = full - lift * dx;
            // Biasing mod by -dx turns the carry test into a plain sign test.
            mod -= dx;
            while (ex1 != ex2) {
                delta = lift;
                mod += rem;
                if (mod >= 0) {
                    mod -= dx;
                    ++delta;
                }
                Add(ex1, static_cast<int>(delta), static_cast<int>(256 * delta));
                y += delta;
                ex1 += incr;
            }
        }
        // The last column takes whatever height is left instead of a computed share, which makes
        // the sum of the covers exact. An error here would leave a nonzero running cover and smear
        // a streak along the row.
        delta = y2 - y;
        Add(ex2, static_cast<int>(delta), static_cast<int>((fx2 + 256 - first) * delta));
    }
};

// The weights a and 255 - a add up to 255 while the shift divides by 256, so 255 over 255 would
// come out as 65025 >> 8 = 254. Full and zero alpha therefore bypass the blend: one stores the
// colour as given, the other leaves the pixel untouched. A blended pixel gets its top byte set to
// 0xFF.
inline void PutPixel(unsigned char* p, uint32_t colour, int a) {
    if (a == 0) return;
    if (a == 255) {
        StorePixel(p, colour);
        return;
    }
    const uint32_t d = LoadPixel(p);
    const int na = 255 - a;
    const uint32_t r = static_cast<uint32_t>((a * static_cast<int>((colour >> 16) & 0xFF) + na * static_cast<int>((d >> 16) & 0xFF)) >> 8);
    const uint32_t g = static_cast<uint32_t>((a * static_cast<int>((colour >> 8) & 0xFF) + na * static_cast<int>((d >> 8) & 0xFF)) >> 8);
    const uint32_t b = static_cast<uint32_t>((a * static_cast<int>(colour & 0xFF) + na * static_cast<int>(d & 0xFF)) >> 8);
    StorePixel(p, 0xFF000000u | (r << 16) | (g << 8) | b);
}

// Turns a signed coverage sum into an alpha. The absolute value makes both winding directions
// fill, and the limit of 255 makes areas wound twice (512) as opaque as those wound once (256).
// Half coverage 128 at a shape alpha of 128 gives 128 * 128 / 255, cut to 64.
inline int Alpha(int64_t raw, float factor) {
    if (raw < 0) raw = -raw;
    if (raw > 255) raw = 255;
    return static_cast<int>(static_cast<float>(raw) * factor) & 0xFF;
}

// Fills columns x0 up to but not including x1 with one alpha, limited to the bitmap.
void Span(unsigned char* row, int x0, int x1, int width, int a, uint32_t colour) {
    if (x0 < 0) x0 = 0;
    if (x1 > width) x1 = width;
    for (int x = x0; x < x1; ++x) PutPixel(row + static_cast<size_t>(x) * 4, colour, a);
}

// The offsets (a, b) of a segment's sides at half-width H, both in 24.8: about H u.y and H u.x.
void SegmentOffsets(int64_t dx, int64_t dy, int64_t H, int64_t* a, int64_t* b) {
    const int64_t adx = llabs(dx), ady = llabs(dy);
    if (adx < ady) {
        const int64_t s = dx * 256 / ady;
        int64_t L = static_cast<int64_t>(sqrt(static_cast<double>(s * s + 65536)));
        if (L == 0) L = 1;
        *a = H * 256 / L;
        if (dy < 0) *a = -*a;
        *b = s * H / L;
    } else {
        // A zero vector also lands here; the divisor 1 avoids a division by zero and the result is
        // a = 0, b = H.
        const int64_t s = dy * 256 / (adx == 0 ? 1 : adx);
        int64_t L = static_cast<int64_t>(sqrt(static_cast<double>(s * s + 65536)));
        if (L == 0) L = 1;
        *b = H * 256 / L;
        if (dx < 0) *b = -*b;
        *a = s * H / L;
    }
}

inline _VPoint At(const _VPoint& p, int64_t ox, int64_t oy) {
    return _VPoint{ClampToInt(static_cast<int64_t>(p.x) + ox), ClampToInt(static_cast<int64_t>(p.y) + oy)};
}

// Outline of a polyline given in 24.8 with half-width H (1/256 pixel), filled at once.
int Outline(void* dc, const _VPoint* points, int count, int64_t H, uint32_t colour, unsigned char alpha) {
    if (!dc || !points || count < 1) return 0;
    // Keeps the count of 5 * count + 2 points within an int.
    if (count > (INT32_MAX - 2) / 5) return 0;
    const size_t n = static_cast<size_t>(count);
    // One block holds the n cleaned points followed by the outline. With m points left, the
    // outline has 5 points at each end and 4 at each inner point, 4m + 2 in total, which fits the
    // 4n + 2 reserved.
    _VPoint* buf = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * (n + 4 * n + 2)));
    if (!buf) return 0;
    _VPoint* P = buf;
    int m = 0;
    for (int i = 0; i < count; ++i) {
        // Repeated neighbours would form segments without a direction, so only the first is kept.
        if (m > 0 && P[m - 1].x == points[i].x && P[m - 1].y == points[i].y) continue;
        P[m++] = points[i];
    }
    // A single distinct point has no segment to widen; nothing is drawn, yet the call counts as
    // done.
    if (m < 2) {
        CVMem::Deallocate(buf);
        return 1;
    }
    _VPoint* out = buf + n;
    int k = 0;
    auto off = [&](int seg, int64_t* a, int64_t* b) {
        SegmentOffsets(static_cast<int64_t>(P[seg + 1].x) - P[seg].x, static_cast<int64_t>(P[seg + 1].y) - P[seg].y, H,
                       a, b);
    };
    int64_t a, b, a2, b2;
    // Around the last point.
    off(m - 2, &a, &b);
    {
        // 181 / 256 is about cos 45 degrees, so d1 and d2 are the side offsets turned by 45
        // degrees. The five points form half an octagon around the end. For a segment running
        // right with H = 256, they are (0, -256), (181, -181), (256, 0), (181, 181) and (0, 256).
        const int64_t d1 = ((b - a) * 181) >> 8, d2 = ((b + a) * 181) >> 8;
        const _VPoint& q = P[m - 1];
        out[k++] = At(q, a, -b);
        out[k++] = At(q, d2, -d1);
        out[k++] = At(q, b, a);
        out[k++] = At(q, d1, d2);
        out[k++] = At(q, -a, b);
    }
    // Back along the left side.
    for (int i = m - 2; i >= 1; --i) {
        off(i, &a2, &b2);
        off(i - 1, &a, &b);
        out[k++] = At(P[i], -a2, b2);
        out[k++] = At(P[i], -a, b);
    }
    // Around the first point.
    off(0, &a, &b);
    {
        const int64_t d1 = ((b - a) * 181) >> 8, d2 = ((b + a) * 181) >> 8;
        const _VPoint& p0 = P[0];
        out[k++] = At(p0, -a, b);
        out[k++] = At(p0, -d2, d1);
        out[k++] = At(p0, -b, -a);
        out[k++] = At(p0, -d1, -d2);
        out[k++] = At(p0, a, -b);
    }
    // Forward along the right side.
    for (int i = 1; i <= m - 2; ++i) {
        off(i - 1, &a, &b);
        off(i, &a2, &b2);
        out[k++] = At(P[i], a, -b);
        out[k++] = At(P[i], a2, -b2);
    }
    // Filling the whole outline in one call blends each pixel at most once, so translucent strokes
    // do not darken where segments meet.
    GDIFillPolygonSmoothAlpha(dc, out, k, colour, alpha);
    CVMem::Deallocate(buf);
    return 1;
}

// Points of a ring of n points around (cx, cy) with radii rx, ry, in 24.8; corner offsets per
// quarter when rounded is set (the rounded rectangle).
void RingPoint(_VPoint* pts, int k, int n, int cx, int cy, double rx, double ry, int64_t ox, int64_t oy) {
    const float kpi = static_cast<float>(k) * 3.1415927f;
    const float theta = static_cast<float>(2.0f * kpi / static_cast<float>(n));
    pts[k] = _VPoint{ClampToInt(cos(theta) * rx * 256.0 + static_cast<double>(cx) * 256.0 + static_cast<double>(ox)),
                     ClampToInt(sin(theta) * ry * 256.0 + static_cast<double>(cy) * 256.0 + static_cast<double>(oy))};
}

// Far enough outside any bitmap (2^20 pixels) that cutting a polygon there changes nothing drawn,
// near enough that every difference the edge clipper takes between two points fits 32 bits.
const double kFar = 268435456.0;  // 2^28 in 24.8

bool Beyond(const _VPoint& p) { return p.x < -kFar || p.x > kFar || p.y < -kFar || p.y > kFar; }

// Cuts the polygon to the square of side 2 kFar (exact crossings, in double precision).
std::vector<_VPoint> CutToFar(const _VPoint* points, int count) {
    std::vector<std::pair<double, double>> a, b;
    a.reserve(static_cast<size_t>(count) + 8);
    for (int i = 0; i < count; ++i) a.push_back({static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
    // Each pass cuts against one side and hands its result to the next; a polygon that vanishes
    // ends the loop early.
    for (int side = 0; side < 4 && !a.empty(); ++side) {
        auto inside = [side](const std::pair<double, double>& p) {
            switch (side) {
                case 0: return p.first >= -kFar;
                case 1: return p.first <= kFar;
                case 2: return p.second >= -kFar;
                default: return p.second <= kFar;
            }
        };
        // Called only when p and q lie on different sides of the line, so the divisor cannot be
        // zero.
        auto cross = [side](const std::pair<double, double>& p, const std::pair<double, double>& q) {
            const double e = (side == 0 || side == 2) ? -kFar : kFar;
            if (side < 2) {
                const double t = (e - p.first) / (q.first - p.first);
                return std::make_pair(e, p.second + t * (q.second - p.second));
            }
            const double t = (e - p.second) / (q.second - p.second);
            return std::make_pair(p.first + t * (q.first - p.first), e);
        };
        b.clear();
        for (size_t i = 0; i < a.size(); ++i) {
            const auto& p = a[i];
            const auto& q = a[(i + 1) % a.size()];
            const bool pin = inside(p), qin = inside(q);
            if (pin) b.push_back(p);
            // The crossing follows p when leaving and precedes q when entering, which keeps the
            // points in order around the polygon.
            if (pin != qin) b.push_back(cross(p, q));
        }
        a.swap(b);
    }
    std::vector<_VPoint> out;
    out.reserve(a.size());
    for (const auto& p : a) out.push_back(_VPoint{ClampToInt(floor(p.first + 0.5)), ClampToInt(floor(p.second + 0.5))});
    return out;
}

}  // namespace

// Takes 24.8 points, closes the polygon itself and leaves the caller's array unchanged. Returns 0
// when input, target or memory is missing or the bounding box misses the bitmap, otherwise 1.
int GDIFillPolygonSmoothAlpha(void* handle, _VPoint* points, int count, uint32_t colour, unsigned char alpha) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || !points || count < 2) return 0;
    tagGDIBITMAP* bm = Target(dc);
    if (!bm) return 0;
    // Declared outside the loop because points may refer to its storage until the end of the
    // function.
    std::vector<_VPoint> cut;
    for (int i = 0; i < count; ++i) {
        if (Beyond(points[i])) {
            cut = CutToFar(points, count);
            if (cut.size() < 2) return 0;
            points = cut.data();
            count = static_cast<int>(cut.size());
            // The cut handles the whole polygon at once, and points and count have just changed,
            // so the scan must stop here.
            break;
        }
    }
    const float factor = static_cast<float>(alpha) / 255.0f;
    int minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        if (points[i].x < minX) minX = points[i].x;
        if (points[i].x > maxX) maxX = points[i].x;
        if (points[i].y < minY) minY = points[i].y;
        if (points[i].y > maxY) maxY = points[i].y;
    }
    const int W = bm->width, Hh = bm->height;
    const _VRect clip = {0, 0, W * 256, Hh * 256};
    if (maxX < clip.left || minX > clip.right || maxY < clip.top || minY > clip.bottom) return 0;
    const int rowTop = (minY > clip.top ? minY : clip.top) >> 8;
    int rowBottom = (maxY < clip.bottom ? maxY : clip.bottom) >> 8;
    // A polygon reaching the bottom clip edge gives Hh * 256 >> 8 = Hh, one past the last row.
    if (rowBottom > Hh - 1) rowBottom = Hh - 1;
    if (rowBottom < rowTop) return 1;
    const int rows = rowBottom - rowTop + 1;
    // Rows are counted from rowTop: the edges are filed in coordinates shifted up by rowTop rows,
    // and the clip's top there (rowTop x 256) cuts nothing of the polygon, which starts below it.
    const int shift = rowTop * 256;
    const _VRect rclip = {clip.left, 0, clip.right, clip.bottom - shift};

    // The block holds the row heads, then room for three edges per polygon side, then two cells
    // per bitmap column.
    const uint64_t heads = static_cast<uint64_t>(rows) + 2;
    const uint64_t edges = 3ull * static_cast<uint64_t>(count);
    const uint64_t cells = 2ull * static_cast<uint64_t>(W);
    const uint64_t bytes = (heads + edges) * sizeof(EdgeEx) + cells * sizeof(Cell);
    if (bytes > SIZE_MAX / 4) return 0;
    unsigned char* buffer = static_cast<unsigned char*>(CVMem::Allocate(static_cast<size_t>(bytes)));
    if (!buffer) return 0;
    EdgeEx* table = reinterpret_cast<EdgeEx*>(buffer);
    // Only the heads need clearing: an empty row is recognised by a null next.
    memset(table, 0, static_cast<size_t>(heads) * sizeof(EdgeEx));
    EdgeEx* store = table + heads;
    EdgeEx* cursor = store;
    RowCells rc = {reinterpret_cast<Cell*>(buffer + (heads + edges) * sizeof(EdgeEx)), 0, static_cast<int>(cells), W};

    // Passed by reference, x1, y1 and f1 carry the current point from call to call, so the sides
    // must be fed in order. The pass with i == count returns to the first point and closes the
    // shape.
    int x1 = points[0].x, y1 = points[0].y - shift;
    unsigned int f1 = GDIClipFlags(x1, y1, rclip);
    for (int i = 1; i <= count; ++i) {
        const _VPoint& p = points[i == count ? 0 : i];
        GDI_Clip_line_to(table, cursor, x1, y1, f1, p.x, p.y - shift, rclip);
    }

    EdgeEx* active = nullptr;
    for (int r = 0; r < rows; ++r) {
        for (EdgeEx* e = table[r].next; e; e = e->next) {
            // Horizontal edges add no cover, and their dy would be a zero divisor in xAt.
            if (e->dy == 0) continue;
            // The active list has its own link, so the row's next chain stays intact while it is
            // walked. Its order does not matter because the cells are sorted later.
            e->active = active;
            active = e;
        }
        rc.count = 0;
        const int rowY0 = r * 256, rowY1 = rowY0 + 256;
        // Points at the link that leads to the current edge, so a finished edge can be taken out
        // without tracking its predecessor.
        EdgeEx** link = &active;
        while (EdgeEx* e = *link) {
            const int yTop = e->topRow * 256 + e->topFraction;
            const int yBottom = e->bottomRow * 256 + e->bottomFraction;
            const int ya = yTop > rowY0 ? yTop : rowY0;
            const int yb = yBottom < rowY1 ? yBottom : rowY1;
            if (yb > ya) {
                // Computes x from the top of the edge for each y, rounded to nearest, instead of
                // stepping from row to row. Errors cannot accumulate, and both rows sharing a
                // boundary get the same x there. With num = 5 and dy = 2, (10 + 2) / 4 gives 3 for
                // 2.5.
                auto xAt = [&](int y) {
                    const int64_t num = static_cast<int64_t>(e->dx) * (y - yTop);
                    int64_t x = e->xTop + FloorDiv(2 * num + e->dy, 2 * static_cast<int64_t>(e->dy));
                    if (x < rclip.left) x = rclip.left;
                    if (x > rclip.right) x = rclip.right;
                    return static_cast<int>(x);
                };
                const int xa = xAt(ya), xb = xAt(yb);
                // The stored direction decides which way the stretch is walked and so the sign of
                // its cover.
                if (e->direction == 0) rc.Line(xa, ya - rowY0, xb, yb - rowY0);
                else rc.Line(xb, yb - rowY0, xa, ya - rowY0);
            }
            // An edge ending exactly on the lower boundary is removed too, since it has no height
            // in the next row.
            if (yBottom <= rowY1) *link = e->active;  // ends on this row
            else link = &e->active;
        }
        if (rc.count == 0) continue;
        SortCells(rc.cells, rc.count);
        unsigned char* row = bm->pixels + static_cast<size_t>(rowTop + r) * bm->stride;
        // C is the cover of all cells up to the current column and holds for every pixel right of
        // it, until the next cell. For a shape from x = 2.5 to 5 over a full row, column 2 gets
        // 256 - 128 = 128, columns 3 and 4 get C = 256, limited to 255, and the cell at 5 brings C
        // back to 0.
        int64_t C = 0;
        int i = 0;
        while (i < rc.count) {
            const int x = rc.cells[i].x;
            int64_t A = 0;
            while (i < rc.count && rc.cells[i].x == x) {
                C += rc.cells[i].cover;
                A += rc.cells[i].area;
                ++i;
            }
            // After the last cell next equals x, so no span follows it.
            const int next = i < rc.count ? rc.cells[i].x : x;
            // A nonzero area means that the pixel needs its own alpha and the span starts one
            // column later. With zero area its coverage is simply C, so it joins the span.
            if (A != 0) {
                // A cell in column W lies past the row's last pixel and may only close a span.
                if (x < W) PutPixel(row + static_cast<size_t>(x) * 4, colour, Alpha(C - (A >> 9), factor));
                if (next > x + 1 && C != 0) Span(row, x + 1, next, W, Alpha(C, factor), colour);
            } else if (next > x && C != 0) {
                Span(row, x, next, W, Alpha(C, factor), colour);
            }
        }
    }
    CVMem::Deallocate(buffer);
    return 1;
}

int GDIPolylineAGG(void* handle, _VPoint* points, int count, unsigned char alpha) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || !points || count < 1 || !dc->pen) return 0;
    _VPoint* scaled = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * static_cast<size_t>(count)));
    if (!scaled) return 0;
    for (int i = 0; i < count; ++i) {
        scaled[i] = _VPoint{ClampToInt(static_cast<int64_t>(points[i].x) * 256),
                            ClampToInt(static_cast<int64_t>(points[i].y) * 256)};
    }
    // Half the pen width is rounded up to whole pixels: widths 1 and 2 give 256, width 3 gives
    // 512.
    const int64_t H = static_cast<int64_t>((dc->pen->width + 1) / 2) * 256;
    const int r = Outline(dc, scaled, count, H, dc->pen->colour, alpha);
    CVMem::Deallocate(scaled);
    return r;
}

// Unlike GDIPolylineAGG, expects points already in 24.8 and keeps half pixels: width 3 gives H =
// 384.
int GDIPolylineAGGEx(void* dc, _VPoint* points, int count, int width, uint32_t colour, unsigned char alpha) {
    const int64_t H = ClampToInt(static_cast<double>(static_cast<float>(width) * 0.5f * 256.0f));
    return Outline(dc, points, count, H, colour, alpha);
}

// Takes pixel coordinates. One buffer serves twice: scaled to 24.8 for the fill, then refilled
// with the unscaled points for GDIPolyline, with the first point repeated to close the outline.
int GDIPolygon(void* handle, _VPoint* points, int count, unsigned char alpha) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || !points || count <= 2 || !dc->pen || !dc->brush) return 0;
    const bool hollow = dc->brush->style == V_BS_HOLLOW;
    const bool nullPen = dc->pen->style == V_PS_NULL;
    if (hollow && nullPen) return 0;
    if (count > INT32_MAX - 1) return 0;
    _VPoint* pts = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * (static_cast<size_t>(count) + 1)));
    if (!pts) return 0;
    if (!hollow) {
        for (int i = 0; i < count; ++i) {
            pts[i] = _VPoint{ClampToInt(static_cast<int64_t>(points[i].x) * 256),
                             ClampToInt(static_cast<int64_t>(points[i].y) * 256)};
        }
        GDIFillPolygonSmoothAlpha(dc, pts, count, dc->brush->colour, alpha);
    }
    if (!nullPen) {
        for (int i = 0; i < count; ++i) pts[i] = points[i];
        pts[count] = points[0];
        GDIPolyline(dc, pts, count + 1, alpha);
    }
    CVMem::Deallocate(pts);
    return 1;
}

int GDIEllipse(void* handle, int left, int top, int right, int bottom, unsigned char alpha) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || !dc->pen || !dc->brush) return 0;
    // Absolute values let the corners come in either order; a box under 2 pixels either way has no
    // radius and is refused.
    const int64_t w = llabs(static_cast<int64_t>(right) - left), h = llabs(static_cast<int64_t>(bottom) - top);
    if (w < 2 || h < 2) return 0;
    const int64_t rx = w / 2, ry = h / 2;
    const int cx = static_cast<int>((static_cast<int64_t>(left) + right) >> 1);
    const int cy = static_cast<int>((static_cast<int64_t>(top) + bottom) >> 1);
    // The number of points grows with the size, within 4..500: a 40 x 20 box has radii 20 and 10
    // and gets 30 points.
    int64_t n64 = rx + ry;
    if (n64 < 4) n64 = 4;
    if (n64 > 500) n64 = 500;
    const int n = static_cast<int>(n64);
    _VPoint* pts = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * (static_cast<size_t>(n) + 1)));
    if (!pts) return 0;
    pts[0] = _VPoint{ClampToInt((static_cast<int64_t>(cx) + rx) * 256), ClampToInt(static_cast<int64_t>(cy) * 256)};
    for (int k = n - 1; k >= 1; --k) RingPoint(pts, k, n, cx, cy, static_cast<double>(rx), static_cast<double>(ry), 0, 0);
    GDIFillPolygonSmoothAlpha(dc, pts, n, dc->brush->colour, alpha);
    if (dc->pen->style != V_PS_NULL) {
        // The slot allocated beyond the n ring points repeats the start, because Outline does not
        // close a polyline.
        pts[n] = pts[0];
        GDIPolylineAGGEx(dc, pts, n + 1, dc->pen->width, dc->pen->colour, alpha);
    }
    CVMem::Deallocate(pts);
    return 1;
}

int GDIFillRoundRect(void* handle, int left, int top, int right, int bottom, int radius, uint32_t fillColour,
                     int fillAlpha, int border, int borderWidth, uint32_t borderColour, int borderAlpha) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || radius <= 0) return 0;
    // Two points per pixel of radius; a corner wider than any bitmap gains nothing from more.
    if (radius > 2 * V_GDI_MAX_WIDTH32) radius = 2 * V_GDI_MAX_WIDTH32;
    int n = 2 * radius;
    if (n < 4) n = 4;
    const int cx = static_cast<int>((static_cast<int64_t>(left) + right) / 2);
    const int cy = static_cast<int>((static_cast<int64_t>(top) + bottom) / 2);
    // Distance from the shape's centre to the corner centres, in 24.8. For left 0, right 100 and
    // radius 10 it is 40 pixels, so the rightmost point is 50 + 10 + 40 = 100.
    const int64_t ex = ((static_cast<int64_t>(right) - left) / 2 - radius) * 256;
    const int64_t ey = ((static_cast<int64_t>(bottom) - top) / 2 - radius) * 256;
    _VPoint* pts = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * (static_cast<size_t>(n) + 1)));
    if (!pts) return 0;
    for (int k = n - 1; k >= 1; --k) {
        // The angle in whole degrees selects the corner whose offset applies. Where the offset
        // changes between neighbouring points, the line joining them forms a straight side.
        const int q = static_cast<int>(static_cast<float>(k) / static_cast<float>(n) * 360.0f);
        int64_t ox, oy;
        if (q <= 89) { ox = ex; oy = ey; }
        else if (q <= 179) { ox = -ex; oy = ey; }
        else if (q <= 269) { ox = -ex; oy = -ey; }
        else { ox = ex; oy = -ey; }
        RingPoint(pts, k, n, cx, cy, radius, radius, ox, oy);
    }
    pts[0] = _VPoint{ClampToInt((static_cast<int64_t>(cx) + radius) * 256 + ex),
                     ClampToInt(static_cast<int64_t>(cy) * 256 + ey)};
    // Limits the int alphas to 0..255 before narrowing; a plain cast would wrap 256 to 0.
    const auto toAlpha = [](int a) { return static_cast<unsigned char>(a < 0 ? 0 : (a > 255 ? 255 : a)); };
    GDIFillPolygonSmoothAlpha(dc, pts, n, fillColour, toAlpha(fillAlpha));
    if (border) {
        pts[n] = pts[0];
        GDIPolylineAGGEx(dc, pts, n + 1, borderWidth, borderColour, toAlpha(borderAlpha));
    }
    CVMem::Deallocate(pts);
    return 1;
}
