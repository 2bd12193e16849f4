#include "ZGLRibbon.h"

#include <math.h>

#include "CVMem.h"

namespace {

constexpr double kMinLength = 1e-5;
constexpr double kTwoPiF = 6.2831854820251465;     // 2 pi in single precision
constexpr double kHalfPiF = 1.5707963705062866;    // pi / 2 in single precision
constexpr double kThreeHalfPiF = 4.71238899230957;  // 3 pi / 2 in single precision
constexpr int kMaxVertices = 65536;

struct Pt {
    double x, y;  // as given (integers or floats widened)
    float fx, fy, fz;  // the point's own coordinates converted to float
};

template <class P>
Pt MakePt(const P& p) {
    return Pt{static_cast<double>(p.x), static_cast<double>(p.y), static_cast<float>(p.x), static_cast<float>(p.y),
              static_cast<float>(p.z)};
}

struct Segment {
    double dx, dy, length, clamped;
};

Segment SegmentOf(const Pt& p, const Pt& q) {
    Segment s;
    s.dx = q.x - p.x;
    s.dy = q.y - p.y;
    s.length = sqrt(s.dx * s.dx + s.dy * s.dy);
    s.clamped = s.length < kMinLength ? kMinLength : s.length;
    return s;
}

struct Offset {
    double x, y;
};

Offset NormalOf(const Segment& s, double h) { return Offset{h * (-s.dy / s.clamped), h * (s.dx / s.clamped)}; }

double ArmAngle(double x, double y, double l) {
    const double a = acos(x / l);
    return y >= 0 ? a : kTwoPiF - a;
}

// Appends vertex pairs in origin-relative or absolute form.
class RibbonWriter {
public:
    RibbonWriter(VRibbonVertices& v, VRibbonTexCoords& t, VRibbonIndices& i, bool withOrigin)
        : v_(v), t_(t), i_(i), origin_(withOrigin) {}

    // Adds the origin entry when the arrays are empty (origin mode only).
    void SetUpOrigin(const Pt& first) {
        if (!origin_) return;
        if (v_.GetSize() == 0) {
            _VPointF3 o = {first.fx, first.fy, first.fz};
            v_.Add(o);
            t_.Add(0.0f);
            t_.Add(0.0f);
        }
        o_ = v_[0];
    }

    int VertexCount() const { return v_.GetSize(); }

    // The pair at p displaced by (ax, ay), with offset n: minus vertex first.
    void Pair(const Pt& p, double ax, double ay, const Offset& n, float t) {
        Vertex(p, ax - n.x, ay - n.y, 0.0f, t);
        Vertex(p, ax + n.x, ay + n.y, 1.0f, t);
    }

    // Six indices joining the pair that starts at index c + 2 to the one at c.
    void Quad(int c) {
        const unsigned short q[6] = {static_cast<unsigned short>(c + 1), static_cast<unsigned short>(c),
                                     static_cast<unsigned short>(c + 2), static_cast<unsigned short>(c + 1),
                                     static_cast<unsigned short>(c + 2), static_cast<unsigned short>(c + 3)};
        i_.Append(q, 6);
    }
    // The indices closing the pair just appended onto the one before it.
    void CloseLastPair() { Quad(v_.GetSize() - 4); }

private:
    void Vertex(const Pt& p, double ox, double oy, float s, float t) {
        _VPointF3 out;
        if (origin_) {
            out.x = static_cast<float>(static_cast<double>(p.fx - o_.x) + ox);
            out.y = static_cast<float>(static_cast<double>(p.fy - o_.y) + oy);
            out.z = p.fz - o_.z;
        } else {
            out.x = static_cast<float>(p.x + ox);
            out.y = static_cast<float>(p.y + oy);
            out.z = p.fz;
        }
        v_.Add(out);
        t_.Add(s);
        t_.Add(t);
    }

    VRibbonVertices& v_;
    VRibbonTexCoords& t_;
    VRibbonIndices& i_;
    bool origin_;
    _VPointF3 o_ = {0, 0, 0};
};

// The most vertices a miter/bevel ribbon of count points can take: two pairs per interior point,
// two end pairs, two cap pairs and the repeated last pair, plus the origin entry.
bool FitsCropRibbon(const VRibbonVertices& v, unsigned int count) {
    const int64_t most = 4 * static_cast<int64_t>(count) + 8 + 1;
    return v.GetSize() + most <= kMaxVertices;
}

enum class TValues { kFixed, kFloat };

// Miter or bevel joins, shared by the three crop builders.
template <class P>
int CropRibbon(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices, const P* points,
               unsigned int count, float width, int caps, bool withOrigin, TValues tv) {
    if (!points || count < 2) return 0;
    if (!FitsCropRibbon(vertices, count)) return 0;
    RibbonWriter w(vertices, coords, indices, withOrigin);
    const Pt p0 = MakePt(points[0]);
    w.SetUpOrigin(p0);
    const double h = static_cast<double>(width * 0.5f);
    const Pt p1 = MakePt(points[1]);
    const Segment s0 = SegmentOf(p0, p1);
    const Offset n0 = NormalOf(s0, h);
    const double u0x = s0.dx / s0.clamped, u0y = s0.dy / s0.clamped;

    if (caps) {
        // The cap's indices reach forward to the pair at the first point, appended next.
        const int c = w.VertexCount();
        w.Pair(p0, -h * u0x, -h * u0y, n0, 1.0f);
        w.Quad(c);
    }
    w.Pair(p0, 0, 0, n0, tv == TValues::kFixed ? 0.5f : 0.1f);

    int k = 1;
    auto tByK = [](int kk) { return (kk & 1) ? 0.0f : 0.1f; };
    double carried = s0.clamped;  // length of the previous segment as the last step used it
    Segment prev = s0;
    for (unsigned int i = 1; i + 1 < count; ++i) {
        const Pt pi = MakePt(points[i]);
        const Pt pn = MakePt(points[i + 1]);
        const Segment next = SegmentOf(pi, pn);
        const double aPrev = ArmAngle(-prev.dx, -prev.dy, carried);
        const double aNext = ArmAngle(next.dx, next.dy, next.length);
        const double d = aNext - aPrev;
        const bool miter = (d >= kHalfPiF && d <= kThreeHalfPiF) || (d >= -kThreeHalfPiF && d <= -kHalfPiF);
        if (miter) {
            const double b = (aNext + aPrev) * 0.5;
            const double m = h / cos(kHalfPiF - d * 0.5);
            const Offset minusM = {-(m * cos(b)), -(m * sin(b))};
            w.Pair(pi, 0, 0, minusM, tByK(k));
            w.CloseLastPair();
            k += 1;
            carried = next.length;
        } else {
            w.Pair(pi, 0, 0, NormalOf(prev, h), tByK(k));
            w.CloseLastPair();
            w.Pair(pi, 0, 0, NormalOf(next, h), tByK(k + 1));
            w.CloseLastPair();
            k += 2;
            carried = next.clamped;
        }
        prev = next;
    }
    const Pt last = MakePt(points[count - 1]);
    const Offset nl = NormalOf(prev, h);
    const float tLast = (k & 1) ? 0.0f : (tv == TValues::kFixed ? 0.5f : 0.1f);
    w.Pair(last, 0, 0, nl, tLast);
    w.CloseLastPair();
    if (caps) {
        if (k & 1) w.Pair(last, 0, 0, nl, 0.5f);
        const double ux = prev.dx / prev.clamped, uy = prev.dy / prev.clamped;
        w.Pair(last, h * ux, h * uy, nl, 1.0f);
        w.CloseLastPair();
    }
    return 1;
}

}  // namespace

int CreatePolyLineTextrueFixedListS(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                                    _VPoint3* points, unsigned int count, float repeatLength, float halfWidth) {
    if (!points || count < 2) return 0;
    if (vertices.GetSize() + 4 * static_cast<int64_t>(count) - 4 + 1 > kMaxVertices) return 0;
    RibbonWriter w(vertices, coords, indices, true);
    const Pt p0 = MakePt(points[0]);
    w.SetUpOrigin(p0);
    const double h = halfWidth, R = repeatLength;
    double D = 0;
    Segment prev = SegmentOf(p0, MakePt(points[1]));
    w.Pair(p0, 0, 0, NormalOf(prev, h), 0.0f);
    for (unsigned int i = 1; i + 1 < count; ++i) {
        const Pt pi = MakePt(points[i]);
        D += prev.clamped;
        const float t = static_cast<float>(D / R);
        w.Pair(pi, 0, 0, NormalOf(prev, h), t);
        w.CloseLastPair();
        const Segment next = SegmentOf(pi, MakePt(points[i + 1]));
        w.Pair(pi, 0, 0, NormalOf(next, h), t);
        w.CloseLastPair();
        prev = next;
    }
    const float t = static_cast<float>((D + prev.clamped) / R);
    w.Pair(MakePt(points[count - 1]), 0, 0, NormalOf(prev, h), t);
    w.CloseLastPair();
    return 1;
}

int ZGLCreatePolyLineCropFixedList(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                                   _VPoint3* points, unsigned int count, uint32_t /*colour*/, float width, int caps) {
    return CropRibbon(vertices, coords, indices, points, count, width, caps, true, TValues::kFixed);
}

int ZGLCreatePolyLineCropListS(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                               _VPointS3* points, unsigned int count, uint32_t /*colour*/, float width, int caps) {
    return CropRibbon(vertices, coords, indices, points, count, width, caps, false, TValues::kFixed);
}

int ZGLCreatePolyLineCropListF(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                               _VPointF3* points, unsigned int count, uint32_t /*colour*/, float width) {
    return CropRibbon(vertices, coords, indices, points, count, width, 0, false, TValues::kFloat);
}

int ZGLCreatePolyLineStyleList(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                               _VPointS3* points, unsigned int count, uint32_t colour, unsigned int pattern,
                               unsigned int patternBits, float width) {
    if (!points || count < 2) return 0;
    // Runs of equal bits; they alternate drawn and skipped, starting with a drawn one.
    double runs[32];
    int nRuns = 0;
    const unsigned int bits = patternBits > 32 ? 32 : patternBits;
    if (bits <= 1) {
        runs[nRuns++] = static_cast<double>(width);
    } else {
        unsigned int start = 0;
        for (unsigned int j = 1; j < bits; ++j) {
            if (((pattern >> j) & 1u) != ((pattern >> (j - 1)) & 1u)) {
                runs[nRuns++] = static_cast<double>(static_cast<float>(j - start) * width);
                start = j;
            }
        }
        runs[nRuns++] = static_cast<double>(static_cast<float>(bits - start) * width);
    }
    // A zero or broken width would never move along the line.
    for (int r = 0; r < nRuns; ++r) {
        if (!(runs[r] > 0) || !isfinite(runs[r])) return 0;
    }

    _VPointF3* dash = static_cast<_VPointF3*>(CVMem::Allocate(sizeof(_VPointF3) * (static_cast<size_t>(count) + 1)));
    if (!dash) return 0;
    int n = 0;
    auto toF = [](const _VPointS3& p) {
        return _VPointF3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    };
    // The line is built whole or not at all: a dash that no longer fits under the index limit
    // takes back the dashes before it.
    const int keptVertices = vertices.GetSize(), keptCoords = coords.GetSize(), keptIndices = indices.GetSize();
    bool refused = false;
    auto flush = [&](int run) {
        if ((run & 1) == 0 && n >= 2 &&
            !ZGLCreatePolyLineCropListF(vertices, coords, indices, dash, n, colour, width)) {
            refused = true;
        }
    };
    auto refuse = [&]() {
        vertices.SetSize(keptVertices);
        coords.SetSize(keptCoords);
        indices.SetSize(keptIndices);
        CVMem::Deallocate(dash);
        return 0;
    };
    _VPointF3 C = toF(points[0]);
    dash[n++] = C;
    int run = 0;
    double remaining = runs[0];
    unsigned int i = 1;
    for (;;) {
        while (i < count && points[i].x == C.x && points[i].y == C.y && points[i].z == C.z) ++i;
        if (i >= count) break;
        const _VPointF3 Q = toF(points[i]);
        ++i;
        double dx = static_cast<double>(Q.x) - C.x;
        const double dy = static_cast<double>(Q.y) - C.y;
        if (dx == 0) dx = 1e-5;
        const double s = dy / dx;
        const double ux = dx / (sqrt(1 + s * s) * fabs(dx));
        const double uy = s * ux;
        _VPointF3 from = C;
        for (;;) {
            const _VPointF3 E = {static_cast<float>(from.x + remaining * ux), static_cast<float>(from.y + remaining * uy),
                                 C.z};
            const bool beyond = fabsf(E.x - C.x) > fabsf(Q.x - C.x) || fabsf(E.y - C.y) > fabsf(Q.y - C.y);
            // No progress in single precision (a run far shorter than the coordinates' resolution)
            // is treated as reaching Q, so the walk always ends.
            const bool stuck = E.x == from.x && E.y == from.y;
            if (beyond || stuck) {
                if (n < static_cast<int>(count) + 1) dash[n++] = Q;
                const double ex = static_cast<double>(E.x) - Q.x, ey = static_cast<double>(E.y) - Q.y;
                remaining = beyond ? sqrt(ex * ex + ey * ey) : remaining;
                C = Q;
                break;
            }
            dash[n++] = E;
            flush(run);
            if (refused) return refuse();
            run = (run + 1) % nRuns;
            n = 0;
            dash[n++] = E;
            remaining = runs[run];
            from = E;
        }
    }
    flush(run);
    if (refused) return refuse();
    CVMem::Deallocate(dash);
    return 1;
}
