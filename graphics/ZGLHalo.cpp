/*
 * Turns a polyline into coloured geometry, segment by segment. DirectionOf gives a segment's unit
 * direction, and Ring lays an inner and an outer ring around it with the same number and order of
 * points, so that point j of one pairs with point j of the other. The list builders go through
 * BuildFromPoints to BuildSegment, which fills the inner ring and joins the two with a fading
 * band. DrawHaloLines uses the same rings but sends just the band to GL.
 */
#include "ZGLHalo.h"

#include <GLES/gl.h>
#include <math.h>

namespace {

struct Dir {
    double ux, uy;
};

// The unit direction from the slope against the larger component; no extent gives (1, 0).
Dir DirectionOf(double dx, double dy) {
    if (dx == 0 && dy == 0) return Dir{1, 0};
    // Dividing by the larger component keeps s within -1 to 1; the sign of that component is put
    // back because the root is positive. For (-4, 3), s = -0.75, ux = -1 / 1.25 = -0.8 and uy =
    // 0.6.
    if (fabs(dx) >= fabs(dy)) {
        double big = dx;
        if (fabs(big) < 1e-5) big = big < 0 ? -1e-5 : 1e-5;
        const double s = dy / big;
        const double ux = (big < 0 ? -1.0 : 1.0) / sqrt(1 + s * s);
        return Dir{ux, s * ux};
    }
    double big = dy;
    if (fabs(big) < 1e-5) big = big < 0 ? -1e-5 : 1e-5;
    const double s = dx / big;
    const double uy = (big < 0 ? -1.0 : 1.0) / sqrt(1 + s * s);
    return Dir{s * uy, uy};
}

// A ring of half-width h around P -> Q: 7 points (k = 6), or 10 (k = 9) with the far end rounded too.
// Each ring point keeps the z of the end it is built around.
template <class Real>
int Ring(Real px, Real py, float pz, Real qx, Real qy, float qz, double h, const Dir& u, bool last,
         _VPointF3* out) {
    // Points run counter-clockwise from the right side of Q. With u = (1, 0), h = 2, P = (0, 0), Q
    // = (10, 0) and last false they are (10, -2), (10, 2), (0, 2), (-1.41, 1.41), (-2, 0), (-1.41,
    // -1.41), (0, -2). The start is rounded in both cases, so the next segment's start covers a
    // flat end at Q.
    const double nx = -u.uy, ny = u.ux;
    const double d1 = 0.707 * (u.ux - u.uy), d2 = 0.707 * (u.ux + u.uy);
    auto at = [&](Real bx, Real by, float bz, double ox, double oy) {
        return _VPointF3{static_cast<float>(bx + static_cast<Real>(h * ox)), static_cast<float>(by + static_cast<Real>(h * oy)),
                         bz};
    };
    int m = 0;
    out[m++] = at(qx, qy, qz, -nx, -ny);
    if (last) {
        out[m++] = at(qx, qy, qz, d2, -d1);
        out[m++] = at(qx, qy, qz, u.ux, u.uy);
        out[m++] = at(qx, qy, qz, d1, d2);
    }
    out[m++] = at(qx, qy, qz, nx, ny);
    out[m++] = at(px, py, pz, nx, ny);
    out[m++] = at(px, py, pz, -d2, d1);
    out[m++] = at(px, py, pz, -u.ux, -u.uy);
    out[m++] = at(px, py, pz, -d1, -d2);
    out[m++] = at(px, py, pz, -nx, -ny);
    // The highest index, not the count: the loops over k depend on it.
    return m - 1;
}

// Vertices and colours are added in step; a vertex without its colour would shift the colours of
// those that follow.
void Emit(VHaloVertices& v, VHaloColours& c, const _VPointF3& a, uint32_t ca, const _VPointF3& b, uint32_t cb,
          const _VPointF3& d, uint32_t cd) {
    v.Add(a);
    c.Add(ca);
    v.Add(b);
    c.Add(cb);
    v.Add(d);
    c.Add(cd);
}

void BuildSegment(VHaloVertices& v, VHaloColours& c, const _VPointF3* in, const _VPointF3* out, int k,
                  uint32_t colour) {
    // Clears only the alpha byte, 0xFF336699 becoming 0x00336699, so the band fades without
    // darkening toward black.
    const uint32_t c0 = colour & 0x00FFFFFFu;
    // The ring is convex, so a fan around in[0] fills it with k - 1 triangles; the band then takes
    // two for each of the k + 1 sides. For k = 6 that is 5 + 14 = 19 triangles, 57 vertices.
    for (int j = 1; j <= k - 1; ++j) Emit(v, c, in[0], colour, in[j], colour, in[j + 1], colour);
    for (int j = 0; j <= k - 1; ++j) {
        Emit(v, c, in[j], colour, in[j + 1], colour, out[j], c0);
        Emit(v, c, in[j + 1], colour, out[j + 1], c0, out[j], c0);
    }
    Emit(v, c, in[k], colour, in[0], colour, out[k], c0);
    Emit(v, c, in[0], colour, out[0], c0, out[k], c0);
}

struct XYZ {
    double x, y;
    float z;
};

void BuildHalo(VHaloVertices& v, VHaloColours& c, const XYZ* pts, unsigned int count, uint32_t colour, float hIn,
               float hOut) {
    if (count < 2) return;
    _VPointF3 in[10], out[10];
    for (unsigned int i = 1; i < count; ++i) {
        const XYZ& p = pts[i - 1];
        const XYZ& q = pts[i];
        const Dir u = DirectionOf(q.x - p.x, q.y - p.y);
        const bool last = i + 1 == count;
        const int k = Ring<double>(p.x, p.y, p.z, q.x, q.y, q.z, hIn, u, last, in);
        Ring<double>(p.x, p.y, p.z, q.x, q.y, q.z, hOut, u, last, out);
        BuildSegment(v, c, in, out, k, colour);
    }
}

template <class P>
void BuildFromPoints(VHaloVertices& v, VHaloColours& c, const P* points, unsigned int count, uint32_t colour,
                     float hIn, float hOut, float ox, float oy) {
    if (!points || count < 2) return;
    // Rings per segment read only two points at a time: no copy of the whole line is needed.
    for (unsigned int i = 1; i < count; ++i) {
        XYZ seg[2];
        for (int e = 0; e < 2; ++e) {
            const P& p = points[i - 1 + e];
            seg[e] = XYZ{static_cast<double>(static_cast<float>(p.x) - ox), static_cast<double>(static_cast<float>(p.y) - oy),
                         static_cast<float>(p.z)};
        }
        // Only the last segment of the whole line gets its far end rounded.
        if (i + 1 == count) {
            BuildHalo(v, c, seg, 2, colour, hIn, hOut);
        } else {
            _VPointF3 in[10], out[10];
            const Dir u = DirectionOf(seg[1].x - seg[0].x, seg[1].y - seg[0].y);
            const int k = Ring<double>(seg[0].x, seg[0].y, seg[0].z, seg[1].x, seg[1].y, seg[1].z, hIn, u, false, in);
            Ring<double>(seg[0].x, seg[0].y, seg[0].z, seg[1].x, seg[1].y, seg[1].z, hOut, u, false, out);
            BuildSegment(v, c, in, out, k, colour);
        }
    }
}

}  // namespace

void ZGLCreatePolyLineRoundList(VHaloVertices& vertices, VHaloColours& colours, _VPointS3* points, unsigned int count,
                                uint32_t colour, float width, float halo) {
    // With width 10 and halo 2 the core reaches 3 from the centre line and the fade ends at 5. The
    // halo has to stay below half the width to keep hIn positive.
    const float hIn = width * 0.5f - halo;
    BuildFromPoints(vertices, colours, points, count, colour, hIn, hIn + halo, 0.0f, 0.0f);
}

void ZGLCreatePolyLineRoundHaloList(VHaloVertices& vertices, VHaloColours& colours, _VPointS3* points,
                                    unsigned int count, uint32_t colour, float width1, float width2, float halo) {
    BuildFromPoints(vertices, colours, points, count, colour, width1 * 0.5f - halo, width2 * 0.5f, 0.0f, 0.0f);
}

void ZGLCreatePolyLineRoundFixedList(VHaloVertices& vertices, VHaloColours& colours, _VPoint3* points,
                                     unsigned int count, uint32_t colour, float width, float halo) {
    if (!points) return;
    // Only an empty array gets an origin, so lines appended later share the first one's. With
    // points (1000, 2000) and (1010, 2000) the entry is (1000, 2000) and the segment runs from (0,
    // 0) to (10, 0).
    if (vertices.GetSize() == 0) {
        vertices.Add(_VPointF3{static_cast<float>(points[0].x), static_cast<float>(points[0].y), 0.0f});
    }
    const _VPointF3 origin = vertices[0];
    const float hIn = width * 0.5f - halo;
    BuildFromPoints(vertices, colours, points, count, colour, hIn, hIn + halo, origin.x, origin.y);
}

void DrawHaloLines(_VPointS3* points, unsigned int count, unsigned int innerWidth, unsigned int outerWidth,
                   unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha) {
    if (!points || count == 0) return;
    // One colour per corner, in the order quad is filled below: two inner corners with alpha, two
    // outer ones with 0. The array must stay in scope through the draws, since GL reads client
    // arrays when drawing.
    const GLubyte colours[16] = {red, green, blue, alpha, red, green, blue, alpha,
                                 red, green, blue, 0,     red, green, blue, 0};
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    // The band starts one unit inside innerWidth: widths 8 and 12 give 3 and 6.
    const float hIn = static_cast<float>(innerWidth) * 0.5f - 1.0f;
    const float hOut = static_cast<float>(outerWidth) * 0.5f;
    auto same = [](const _VPointS3& a, const _VPointS3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // The last distinct point decides which segment gets the rounded far end.
    unsigned int lastDistinct = count - 1;
    while (lastDistinct > 0 && same(points[lastDistinct], points[lastDistinct - 1])) --lastDistinct;
    unsigned int p = 0;
    while (p < count) {
        unsigned int q = p + 1;
        while (q < count && same(points[q], points[p])) ++q;
        // No different point is left, so a line of equal points draws nothing.
        if (q >= count) break;
        const _VPointS3& P = points[p];
        const _VPointS3& Q = points[q];
        const float px = P.x, py = P.y, qx = Q.x, qy = Q.y;
        const Dir u = DirectionOf(static_cast<double>(qx - px), static_cast<double>(qy - py));
        // Both are the first index of a run of equal points, so they can be compared: for A, A, B,
        // B each is 2.
        const bool last = q == lastDistinct;
        _VPointF3 in[10], out[10];
        const float pz = P.z, qz = Q.z;
        const int k = Ring<float>(px, py, pz, qx, qy, qz, hIn, u, last, in);
        Ring<float>(px, py, pz, qx, qy, qz, hOut, u, last, out);
        _VPointF3 quad[4];
        for (int j = 0; j <= k; ++j) {
            const int j1 = j == k ? 0 : j + 1;
            quad[0] = in[j];
            quad[1] = in[j1];
            quad[2] = out[j1];
            quad[3] = out[j];
            glVertexPointer(3, GL_FLOAT, 0, quad);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        p = q;
    }
    // Blending and the arrays are switched off whatever they were before; the depth test stays off
    // and the blend function stays set.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
}
