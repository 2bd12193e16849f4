/*
 * Clips lines, polylines, rectangles, copy areas and polygons to a rectangle, and turns outlines
 * into clipped edges listed by pixel row. The line clippers give each end an outside code and move
 * outside ends onto a side until both are inside or share a side. The polygon clipper passes a
 * closed ring through the four sides in turn. The edge builder takes one segment at a time and
 * carries the current point and its flags between calls. Clip sides themselves count as inside,
 * and result arrays come from CVMem and pass to the caller.
 */
#include "GDIClip.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "CVMem.h"

namespace {

inline int32_t Saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Screen points far outside any view would overflow when scaled to 24.8: they are pulled in to the
// largest scalable value first, which keeps the part of the line near the view where it was.
constexpr int32_t kMaxFixedInput = INT32_MAX / 256;

// The limit is 8388607, and 8388607 * 256 = 2147483392 still fits in an int32_t. The negative
// limit mirrors it.
inline int32_t ToFixed(int32_t v) {
    if (v > kMaxFixedInput) v = kMaxFixedInput;
    if (v < -kMaxFixedInput) v = -kMaxFixedInput;
    return v * 256;
}

// a * b / c truncated toward zero: exact while the product fits in 63 bits (every on-screen
// edge); beyond that (edges of points millions of pixels away) in double precision.
inline int64_t MulDivTrunc(int64_t a, int64_t b, int64_t c) {
    // Leaving early on zero also keeps ub nonzero for the overflow test, which divides by it. c
    // must be nonzero; Crossing ensures this by replacing a zero divisor with 1.
    if (a == 0 || b == 0) return 0;
    const int64_t ua = a < 0 ? -a : a, ub = b < 0 ? -b : b;
    if (ua <= INT64_MAX / ub) return a * b / c;
    const double q = static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c);
    // Casting a double outside the int64_t range is undefined, so huge quotients are capped first.
    // Half the range is returned so that Crossing can still add 512 without overflow.
    if (q >= 9.2e18) return INT64_MAX / 2;
    if (q <= -9.2e18) return INT64_MIN / 2;
    return static_cast<int64_t>(q);
}

// Divides by 1024 rounding down for both signs without shifting a negative number: -1 gives -((1 +
// 1023) >> 10) = -1, where truncation would give 0.
inline int64_t FloorShift10(int64_t v) { return v >= 0 ? v >> 10 : -((-v + 1023) >> 10); }

// md(a, b, c) = round(a * b / c), in single precision.
inline int Md(int a, int b, int c) {
    // Callers keep c nonzero by asking only for crossings between ends that lie on different sides
    // of a clip line.
    return GDIClipRound(static_cast<float>(a) * static_cast<float>(b) / static_cast<float>(c));
}

// Uses the same bits 2 and 8 as GDIClipFlags, so line_clip_y can compare a computed crossing with
// a real end point.
inline unsigned int VerticalFlags(int y, const _VRect& clip) {
    unsigned int f = 0;
    if (y > clip.bottom) f |= 2;
    if (y < clip.top) f |= 8;
    return f;
}

// One pass of the polygon clipper against one side. `side`: 0 left, 1 top, 2 right, 3 bottom.
bool Inside(const _VPoint& p, int side, int e) {
    // A point exactly on the side is inside, so an edge that only touches the side from within is
    // not cut.
    switch (side) {
        case 0: return p.x >= e;
        case 1: return p.y >= e;
        case 2: return p.x <= e;
        default: return p.y <= e;
    }
}

_VPoint Crossing(const _VPoint& p, const _VPoint& q, int side, int e) {
    if (side == 0 || side == 2) {  // vertical line x = e
        if (q.y == p.y) return _VPoint{e, p.y};
        int64_t div = static_cast<int64_t>(q.x) - p.x;
        if (div == 0) div = 1;
        // Works out the offset in 1/1024 units, then adds half a unit and floors, which rounds to
        // the nearest integer. From (0,0) to (10,5) with e = 3: t = 3 * 5120 / 10 = 1536, and
        // (1536 + 512) >> 10 = 2, so the crossing is (3,2).
        const int64_t t = MulDivTrunc(static_cast<int64_t>(e) - p.x, (static_cast<int64_t>(q.y) - p.y) * 1024, div);
        return _VPoint{e, Saturate(p.y + FloorShift10(t + 512))};
    }
    if (q.x == p.x) return _VPoint{p.x, e};
    int64_t div = static_cast<int64_t>(q.y) - p.y;
    if (div == 0) div = 1;
    const int64_t t = MulDivTrunc(static_cast<int64_t>(e) - p.y, (static_cast<int64_t>(q.x) - p.x) * 1024, div);
    return _VPoint{Saturate(p.x + FloorShift10(t + 512)), e};
}

// Clips the closed ring in[0..n-1] (in[n-1] == in[0]) into out, closed again; returns the point count
// written (including the closing point), 0 when nothing remains.
int ClipPass(const _VPoint* in, int n, _VPoint* out, int side, int e) {
    // An inside p is copied, and an edge that changes sides adds its crossing: leaving writes two
    // points, entering one, staying outside none. out must not be the same array as in, because
    // writing can run ahead of reading.
    int m = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const _VPoint& p = in[i];
        const _VPoint& q = in[i + 1];
        const bool pin = Inside(p, side, e);
        const bool qin = Inside(q, side, e);
        if (pin) out[m++] = p;
        if (pin != qin) out[m++] = Crossing(p, q, side, e);
    }
    if (m == 0) return 0;
    // The next pass reads edges as neighbouring pairs, so without this repeated point the last
    // edge of the ring would be lost.
    out[m] = out[0];
    return m + 1;
}

}  // namespace

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The sum is done in double so that
// adding 0.5 is not lost on large floats.
int GDIClipRound(float q) {
    const double d = q < 0 ? static_cast<double>(q) - 0.5 : static_cast<double>(q) + 0.5;
    // Written as a negated comparison so that NaN also ends here and never reaches the integer
    // cast, which would be undefined.
    if (!(d > -2147483648.0)) return INT32_MIN;
    if (d >= 2147483647.0) return INT32_MAX;
    return static_cast<int>(d);
}

// The code is 0 for a point inside or on the border. Otherwise it holds at most one horizontal and
// one vertical bit, so a corner region has two.
void Encode(_VRect& rect, int x, int y, int* code) {
    int c = 0;
    if (x < rect.left) c |= V_CLIP_LEFT;
    else if (x > rect.right) c |= V_CLIP_RIGHT;
    if (y < rect.top) c |= V_CLIP_TOP;
    else if (y > rect.bottom) c |= V_CLIP_BOTTOM;
    *code = c;
}

// The sides are converted to float just as GDIClipLine does when it moves an end onto one, so a
// moved end compares equal to its side and is not reported outside again.
void EncodeEx(_VRect rect, float x, float y, int* code) {
    int c = 0;
    if (x < static_cast<float>(rect.left)) c |= V_CLIP_LEFT;
    else if (x > static_cast<float>(rect.right)) c |= V_CLIP_RIGHT;
    if (y < static_cast<float>(rect.top)) c |= V_CLIP_TOP;
    else if (y > static_cast<float>(rect.bottom)) c |= V_CLIP_BOTTOM;
    *code = c;
}

// Returns 1 with the visible part in out0 and out1, or 0 with both left unwritten. The input
// points are not changed.
int GDIClipLineAGG(_VRect& clip, _VPoint* p0, _VPoint* p1, _VPoint* out0, _VPoint* out1) {
    if (!p0 || !p1 || !out0 || !out1) return 0;
    int x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y;
    int c0, c1;
    Encode(clip, x0, y0, &c0);
    Encode(clip, x1, y1, &c1);
    // Each step puts one end on a side line; rounding cannot make it take more than a few.
    for (int step = 0; step < 8; ++step) {
        if (c0 == 0 && c1 == 0) {
            *out0 = _VPoint{x0, y0};
            *out1 = _VPoint{x1, y1};
            return 1;
        }
        // A shared bit means both ends lie beyond the same side, so nothing can be visible.
        // Passing this test also means the ends differ along the axis being cut, which keeps the
        // divisions below away from zero.
        if (c0 & c1) return 0;
        const int c = c0 ? c0 : c1;
        const float dxf = static_cast<float>(static_cast<int64_t>(x1) - x0);
        const float dyf = static_cast<float>(static_cast<int64_t>(y1) - y0);
        int x, y;
        if (c & V_CLIP_LEFT) {
            // With a clip of 0..100 on both axes and a line from (-50,0) to (50,100), x becomes 0
            // and y becomes 0 + 50 * 100 / 100 = 50.
            x = clip.left;
            y = Saturate(static_cast<int64_t>(y0) +
                         GDIClipRound(static_cast<float>(static_cast<int64_t>(clip.left) - x0) * dyf / dxf));
        } else if (c & V_CLIP_RIGHT) {
            x = clip.right;
            y = Saturate(static_cast<int64_t>(y0) +
                         GDIClipRound(static_cast<float>(static_cast<int64_t>(clip.right) - x0) * dyf / dxf));
        } else if (c & V_CLIP_BOTTOM) {
            y = clip.bottom;
            x = Saturate(static_cast<int64_t>(x0) +
                         GDIClipRound(static_cast<float>(static_cast<int64_t>(clip.bottom) - y0) * dxf / dyf));
        } else {
            y = clip.top;
            x = Saturate(static_cast<int64_t>(x0) +
                         GDIClipRound(static_cast<float>(static_cast<int64_t>(clip.top) - y0) * dxf / dyf));
        }
        // This identifies the end that was cut: two nonzero codes cannot be equal here, since they
        // would have shared a bit and been rejected.
        if (c == c0) {
            x0 = x;
            y0 = y;
            Encode(clip, x0, y0, &c0);
        } else {
            x1 = x;
            y1 = y;
            Encode(clip, x1, y1, &c1);
        }
    }
    return 0;
}

// Clips each segment separately in 24.8 and writes it as its own pair of points, so a joint shared
// by two visible segments appears twice. On success the caller owns *out and the result counts its
// entries; on 0, *out is not written.
int GDIClipPolylineAGG(_VRect clip, _VPoint* points, _VPoint** out, int count) {
    if (!points || !out || count <= 0) return 0;
    // Each segment adds at most two entries, so 2 * count is enough room. The limit keeps that
    // size in bytes within an int.
    if (count > INT32_MAX / 2 / static_cast<int>(sizeof(_VPoint))) return 0;
    _VPoint* buffer = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * 2 * static_cast<size_t>(count)));
    if (!buffer) return 0;
    _VRect fixed = {ToFixed(clip.left), ToFixed(clip.top), ToFixed(clip.right), ToFixed(clip.bottom)};
    for (int i = 0; i < count; ++i) {
        // Scales the caller's own array in place: after this loop points holds 24.8 values, even
        // when the result is 0.
        points[i].x = ToFixed(points[i].x);
        points[i].y = ToFixed(points[i].y);
    }
    int n = 0;
    bool visible = false;
    for (int i = 0; i + 1 < count; ++i) {
        _VPoint a, b;
        if (GDIClipLineAGG(fixed, &points[i], &points[i + 1], &a, &b)) {
            // The clip sides are whole multiples of 256, so dropping the fraction cannot push a
            // point outside the original clip.
            buffer[n++] = _VPoint{a.x >> 8, a.y >> 8};
            buffer[n++] = _VPoint{b.x >> 8, b.y >> 8};
            visible = true;
        } else if (n == 0 || buffer[n - 1].x != V_RUN_SEPARATOR || buffer[n - 1].y != V_RUN_SEPARATOR) {
            // A run of hidden segments leaves one separator, also at the start. Visible, hidden,
            // hidden, visible gives 2 + 1 + 2 = 5 entries.
            buffer[n++] = _VPoint{V_RUN_SEPARATOR, V_RUN_SEPARATOR};
        }
    }
    if (!visible) {
        CVMem::Deallocate(buffer);
        return 0;
    }
    *out = buffer;
    return n;
}

int GDIClipRect(_VRect a, _VRect b, _VRect* out) {
    if (!out) return 0;
    // Rectangles that only touch still count as overlapping and give a zero width or height, so
    // callers that need an area must test the size themselves.
    if (b.bottom < a.top || b.top > a.bottom || b.left > a.right || b.right < a.left) return 0;
    out->left = a.left > b.left ? a.left : b.left;
    out->top = a.top > b.top ? a.top : b.top;
    out->right = a.right < b.right ? a.right : b.right;
    out->bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return 1;
}

int GDIClipLine(_VRect clip, _VPoint p0, _VPoint p1, _VPoint* out0, _VPoint* out1) {
    if (!out0 || !out1) return 0;
    // Chooses fixed point for short heights: at 2046 the scaled difference 2046 * 2^20 =
    // 2145386496 is still below 2^31. Taller lines use the float path below.
    const bool integerMode = llabs(static_cast<long long>(p1.y) - p0.y) <= 2046;
    if (integerMode) {
        int64_t x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
        int c0, c1;
        Encode(clip, p0.x, p0.y, &c0);
        Encode(clip, p1.x, p1.y, &c1);
        for (int step = 0;; ++step) {
            if (c0 == 0 && c1 == 0) {
                *out0 = _VPoint{static_cast<int32_t>(x0), static_cast<int32_t>(y0)};
                *out1 = _VPoint{static_cast<int32_t>(x1), static_cast<int32_t>(y1)};
                return 1;
            }
            // Allows four cuts. The acceptance test comes first, so a line that is inside after
            // the fourth cut is still returned.
            if ((c0 & c1) || step == 4) return 0;
            const int c = c0 ? c0 : c1;
            int64_t x, y;
            if (c & (V_CLIP_LEFT | V_CLIP_RIGHT)) {
                if (x0 == x1) return 0;
                // Slope with 20 fraction bits, taken from the current ends and therefore
                // recomputed after each cut.
                const int64_t k = ((y0 - y1) * (1 << 20)) / (x0 - x1);
                x = (c & V_CLIP_LEFT) ? clip.left : clip.right;
                const int64_t prod = (x - x1) * k;
                // Rounds down for both signs. From (-4,0) to (4,2) with left = 0: k = 262144, prod
                // = -4 * 262144 = -1048576, which shifts to -1, so y = 2 - 1 = 1.
                y = y1 + (prod >= 0 ? prod >> 20 : -((-prod + (1 << 20) - 1) >> 20));
            } else {
                y = (c & V_CLIP_BOTTOM) ? clip.bottom : clip.top;
                if (x0 == x1) {
                    x = x1;
                } else {
                    const int64_t k = ((y0 - y1) * (1 << 20)) / (x0 - x1);
                    // A very flat line can truncate to slope 0, which the next division cannot
                    // use; such a line is dropped.
                    if (k == 0) return 0;
                    x = x1 + ((y - y1) * (1 << 20)) / k;
                }
            }
            const int32_t xs = Saturate(x), ys = Saturate(y);
            if (c == c0) {
                x0 = xs;
                y0 = ys;
                Encode(clip, xs, ys, &c0);
            } else {
                x1 = xs;
                y1 = ys;
                Encode(clip, xs, ys, &c1);
            }
        }
    }
    // Long lines: single precision.
    float x0 = static_cast<float>(p0.x), y0 = static_cast<float>(p0.y);
    float x1 = static_cast<float>(p1.x), y1 = static_cast<float>(p1.y);
    int c0, c1;
    EncodeEx(clip, x0, y0, &c0);
    EncodeEx(clip, x1, y1, &c1);
    // Ends stay fractional between cuts and are truncated toward zero only when returned.
    for (int step = 0;; ++step) {
        if (c0 == 0 && c1 == 0) {
            *out0 = _VPoint{static_cast<int32_t>(x0), static_cast<int32_t>(y0)};
            *out1 = _VPoint{static_cast<int32_t>(x1), static_cast<int32_t>(y1)};
            return 1;
        }
        if ((c0 & c1) || step == 4) return 0;
        const int c = c0 ? c0 : c1;
        const bool vertical = x0 == x1;
        // The tiny divisor keeps the slope finite for a vertical line, whose x is then taken
        // directly from x1.
        const float k = vertical ? (y0 - y1) / 0.000001f : (y0 - y1) / (x0 - x1);
        float x, y;
        if (c & (V_CLIP_LEFT | V_CLIP_RIGHT)) {
            x = static_cast<float>((c & V_CLIP_LEFT) ? clip.left : clip.right);
            y = (x - x1) * k + y1;
        } else {
            y = static_cast<float>((c & V_CLIP_BOTTOM) ? clip.bottom : clip.top);
            x = vertical ? x1 : (y - y1) / k + x1;
        }
        if (c == c0) {
            x0 = x;
            y0 = y;
            EncodeEx(clip, x0, y0, &c0);
        } else {
            x1 = x;
            y1 = y;
            EncodeEx(clip, x1, y1, &c1);
        }
    }
}

namespace {

// One axis of GDIClipBitBlt: the start offsets and the length, by the signs of the two starts.
bool BlitAxis(int srcStart, int dstStart, int csStart, int csEnd, int cdStart, int cdEnd, int boundsSize,
              int* outSrcStart, int* outDstStart, int* length) {
    // Offsets are measured from 0, with boundsSize as the far edge of the destination. The length
    // can come out zero or negative, which GDIClipBitBlt rejects.
    int w = csEnd - csStart;
    *outSrcStart = csStart;
    *outDstStart = cdStart;
    if (dstStart >= 0 && srcStart >= 0) {
        w = w < boundsSize - cdStart ? w : boundsSize - cdStart;
    } else if (dstStart >= 0) {  // src < 0
        *outDstStart = cdStart - srcStart;
        // The hidden part of the source moves the destination start. With source start -3,
        // destination start 10 and clipped source 0..7, the copy starts at 13 with length 7 if the
        // bounds leave room.
        w = w < boundsSize - *outDstStart ? w : boundsSize - *outDstStart;
    } else if (srcStart >= 0) {  // dst < 0
        *outSrcStart = csStart - dstStart;
        // Here the hidden part of the destination moves the source start instead, and shortens the
        // copy by the same amount. Destination -3 with source 5..15 starts reading at 8 and leaves
        // 10 - 3 = 7.
        const int a = w + dstStart, b = cdEnd - cdStart;
        w = a < b ? a : b;
    } else if (dstStart >= srcStart) {
        *outDstStart = dstStart - srcStart;
        // With both starts negative, only their difference matters: source -5 and destination -2
        // put source pixel 0 at destination 3, which may already be past the end.
        if (boundsSize <= *outDstStart) return false;
        w = w < boundsSize - *outDstStart ? w : boundsSize - *outDstStart;
    } else {
        *outSrcStart = srcStart - dstStart;
        const int a = w - (srcStart - dstStart), b = cdEnd - cdStart;
        w = a < b ? a : b;
    }
    *length = w;
    return true;
}

}  // namespace

// Clips an unscaled copy, treating each axis on its own. Both output rectangles get the same size,
// and neither is written when the result is 0.
int GDIClipBitBlt(_VRect src, _VRect dst, _VRect srcBounds, _VRect dstBounds, _VRect* outSrc, _VRect* outDst) {
    if (!outSrc || !outDst) return 0;
    _VRect cs, cd;
    if (!GDIClipRect(srcBounds, src, &cs) || !GDIClipRect(dstBounds, dst, &cd)) return 0;
    int sl, dl, w, st, dt, h;
    if (!BlitAxis(src.left, dst.left, cs.left, cs.right, cd.left, cd.right, dstBounds.right - dstBounds.left, &sl,
                  &dl, &w)) {
        return 0;
    }
    if (!BlitAxis(src.top, dst.top, cs.top, cs.bottom, cd.top, cd.bottom, dstBounds.bottom - dstBounds.top, &st, &dt,
                  &h)) {
        return 0;
    }
    if (w <= 0 || h <= 0) return 0;
    *outSrc = _VRect{sl, st, sl + w, st + h};
    *outDst = _VRect{dl, dt, dl + w, dt + h};
    return 1;
}

// Clips a scaled copy by removing matching shares from both rectangles. The order matters: source
// overhang first shrinks the destination, and only then does destination overhang shrink the
// source, using the corrected dw and dh.
int GDIClipStretch(_VRect src, _VRect dst, _VRect srcBounds, _VRect dstBounds, _VRect* outSrc, _VRect* outDst) {
    if (!outSrc || !outDst) return 0;
    // Products first, then divisions truncating toward zero; 64-bit so large sizes cannot overflow.
    int64_t sw = static_cast<int64_t>(src.right) - src.left, sh = static_cast<int64_t>(src.bottom) - src.top;
    int64_t dw = static_cast<int64_t>(dst.right) - dst.left, dh = static_cast<int64_t>(dst.bottom) - dst.top;
    const int64_t SW = static_cast<int64_t>(srcBounds.right) - srcBounds.left;
    const int64_t SH = static_cast<int64_t>(srcBounds.bottom) - srcBounds.top;
    const int64_t DW = static_cast<int64_t>(dstBounds.right) - dstBounds.left;
    const int64_t DH = static_cast<int64_t>(dstBounds.bottom) - dstBounds.top;
    int64_t dstLeft = dst.left, dstTop = dst.top;
    if (sw != 0 && src.left < 0) {
        // Source -10..30 drawn to 0..80 hides 10 of 40 pixels, so cut = 10 * 80 / 40 = 20 and the
        // destination becomes 20..80. If the source also runs past SW, the width is scaled from SW
        // instead.
        const int64_t cut = (-static_cast<int64_t>(src.left)) * dw / sw;
        dstLeft += cut;
        dw = SW >= src.right ? dw - cut : dw * SW / sw;
    }
    if (sh != 0 && src.top < 0) {
        const int64_t cut = (-static_cast<int64_t>(src.top)) * dh / sh;
        dstTop += cut;
        dh = SH >= src.bottom ? dh - cut : dh * SH / sh;
    }
    _VRect cs;
    if (!GDIClipRect(srcBounds, src, &cs)) return 0;
    int64_t sx = cs.left, sy = cs.top;
    int64_t rw = static_cast<int64_t>(cs.right) - cs.left, rh = static_cast<int64_t>(cs.bottom) - cs.top;
    // Handles overhang on the far side only; a negative source start has already corrected dw
    // above and must not be counted twice.
    if (src.right > SW && sw != 0 && src.left >= 0) dw = rw * dw / sw;
    if (src.bottom > SH && sh != 0 && src.top >= 0) dh = rh * dh / sh;
    // Only the source shrinks here, since the destination is trimmed at the end. For destination
    // 80..120, DW = 100 and rw = 20, rw becomes 20 * 20 / 40 = 10.
    if (dstLeft >= 0 && dw != 0 && DW < dstLeft + dw) rw = (DW - dstLeft) * rw / dw;
    if (dstLeft < 0 && dw != 0) {
        // Skips the source pixels that fall left of the destination: dstLeft = -20, dw = 80 and rw
        // = 40 skip 10. dstLeft stays negative until the final intersection.
        const int64_t shift = (-dstLeft) * rw / dw;
        sx += shift;
        rw = DW >= dstLeft + dw ? rw - shift : DW * rw / dw;
    }
    if (dstTop >= 0 && dh != 0 && DH < dstTop + dh) rh = (DH - dstTop) * rh / dh;
    if (dstTop < 0 && dh != 0) {
        const int64_t shift = (-dstTop) * rh / dh;
        sy += shift;
        rh = DH >= dstTop + dh ? rh - shift : DH * rh / dh;
    }
    if (rw <= 0 || rh <= 0) return 0;
    *outSrc = _VRect{Saturate(sx), Saturate(sy), Saturate(sx + rw), Saturate(sy + rh)};
    _VRect want = {Saturate(dstLeft), Saturate(dstTop), Saturate(dstLeft + dw), Saturate(dstTop + dh)};
    _VRect od;
    // GDIClipRect accepts rectangles that merely touch, so empty results are filtered here.
    if (!GDIClipRect(dstBounds, want, &od) || od.right - od.left <= 0 || od.bottom - od.top <= 0) return 0;
    *outDst = od;
    return 1;
}

// *out must be null or a CVMem block on entry, because an old block is released here. On success
// it holds a new block of exactly the returned number of points, without a repeated closing point.
int GDIClipPolygon(_VRect clip, _VPoint* points, _VPoint** out, int count) {
    if (!points || !out || count < 3) return 0;
    // Each pass adds at most one point per edge: n points become at most 2n (+1 to close).
    if (count > (INT32_MAX / static_cast<int>(sizeof(_VPoint))) / 32) return 0;
    // Four passes that each at most double the edges give 16 * count edges, plus one closing
    // point. A triangle gets room for 50 points.
    const size_t cap = static_cast<size_t>(count) * 16 + 2;
    _VPoint* a = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * cap));
    _VPoint* b = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * cap));
    if (!a || !b) {
        CVMem::Deallocate(a);
        CVMem::Deallocate(b);
        return 0;
    }
    // The copy is complete before *out is released, so points may be that same block.
    for (int i = 0; i < count; ++i) a[i] = points[i];
    a[count] = points[0];
    int n = count + 1;
    const int sides[4] = {clip.left, clip.top, clip.right, clip.bottom};
    for (int side = 0; side < 4 && n > 0; ++side) {
        if (side == 3 && *out) {
            CVMem::Deallocate(*out);
            *out = nullptr;
        }
        n = ClipPass(a, n, b, side, sides[side]);
        // After the swap a holds the newest ring and b is scratch space, whichever pass ends the
        // loop.
        _VPoint* t = a;
        a = b;
        b = t;
    }
    CVMem::Deallocate(b);
    if (n <= 1) {
        CVMem::Deallocate(a);
        if (*out) {
            CVMem::Deallocate(*out);
            *out = nullptr;
        }
        return 0;
    }
    const int result = n - 1;  // without the closing point
    _VPoint* block = static_cast<_VPoint*>(CVMem::Allocate(sizeof(_VPoint) * static_cast<size_t>(result)));
    if (!block) {
        CVMem::Deallocate(a);
        return 0;
    }
    for (int i = 0; i < result; ++i) block[i] = a[i];
    CVMem::Deallocate(a);
    *out = block;
    return result;
}

// Bits 1 and 4 are horizontal and bits 2 and 8 vertical, so the edge code separates the axes with
// the masks 5 and 10.
unsigned int GDIClipFlags(int x, int y, const _VRect& clip) {
    unsigned int f = 0;
    if (x > clip.right) f |= 1;
    if (y > clip.bottom) f |= 2;
    if (x < clip.left) f |= 4;
    if (y < clip.top) f |= 8;
    return f;
}

// Takes 24.8 coordinates and fills the node at next, then advances it; the caller supplies the
// node storage. There is no range check on the row, so table needs an entry for each row the clip
// can produce, counting from 0.
void add_edge(EdgeEx* table, EdgeEx*& next, int x1, int y1, int x2, int y2) {
    if (!table || !next) return;
    EdgeEx* e = next;
    // Edges are stored top to bottom, and direction remembers whether the ends were swapped. y 300
    // to 100 is stored as 100 to 300 with direction 1, topRow 0, topFraction 100, bottomRow 1 and
    // bottomFraction 44.
    if (y1 > y2) {
        int t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
        e->direction = 1;
    } else if (y1 < y2) {
        e->direction = 0;
    }
    const int row = y1 >> 8;
    e->topFraction = static_cast<uint16_t>(y1 & 255);
    e->bottomFraction = static_cast<uint16_t>(y2 & 255);
    e->xColumn = x1 >> 8;
    e->topRow = row;
    e->dy = Saturate(static_cast<int64_t>(y2) - y1);
    e->dx = Saturate(static_cast<int64_t>(x2) - x1);
    e->bottomRow = y2 >> 8;
    e->xTop = x1;
    e->xBottom = x2;
    // table[row] serves as a list head: new edges go in front, so a row's list is not sorted by x.
    e->next = table[row].next;
    table[row].next = e;
    ++next;
}

void line_clip_y(EdgeEx* table, EdgeEx*& next, int x1, int y1, int x2, int y2, unsigned int f1, unsigned int f2,
                 const _VRect& clip) {
    // Keeps only the above and below bits; x must already have been dealt with by
    // GDI_Clip_line_to.
    f1 &= 10;
    f2 &= 10;
    if ((f1 | f2) == 0) {
        add_edge(table, next, x1, y1, x2, y2);
        return;
    }
    // Both ends above, or both below, cover no visible row. Past this test the flags differ, so y2
    // - y1 is not zero.
    if (f1 == f2) return;
    int sx = x1, sy = y1, ex = x2, ey = y2;
    if (f1 & 8) {
        // Both ends are cut from the original x1, y1 and slope, so trimming one does not bend the
        // other. From (0,-256) to (512,256) with top 0: sx = 0 + 256 * 512 / 512 = 256.
        sx = x1 + Md(clip.top - y1, x2 - x1, y2 - y1);
        sy = clip.top;
    } else if (f1 & 2) {
        sx = x1 + Md(clip.bottom - y1, x2 - x1, y2 - y1);
        sy = clip.bottom;
    }
    if (f2 & 8) {
        ex = x1 + Md(clip.top - y1, x2 - x1, y2 - y1);
        ey = clip.top;
    } else if (f2 & 2) {
        ex = x1 + Md(clip.bottom - y1, x2 - x1, y2 - y1);
        ey = clip.bottom;
    }
    add_edge(table, next, sx, sy, ex, ey);
}

void GDI_Clip_line_to(EdgeEx* table, EdgeEx*& next, int& x1, int& y1, unsigned int& flags1, int x2, int y2,
                      const _VRect& clip) {
    // Adds the segment from the current point to (x2, y2). Before the first call, x1 and y1 must
    // hold the start point and flags1 its GDIClipFlags value.
    const unsigned int f2 = GDIClipFlags(x2, y2, clip);
    if (!((flags1 & 10) == (f2 & 10) && (f2 & 10) != 0)) {
        // Bits 1 and 4 say the new point is right or left of the clip, bits 2 and 8 the same for
        // the old point. Old right and new left gives 2 | 4 = 6.
        const unsigned int dispatch = (f2 & 5) | ((flags1 & 5) << 1);
        // Computed only on demand: the cases that use a crossing have ends on different sides of
        // that line, so x2 - x1 is not zero. Cases 3 and 12 may be vertical and do not call them.
        auto yr = [&] { return y1 + Md(clip.right - x1, y2 - y1, x2 - x1); };
        auto yl = [&] { return y1 + Md(clip.left - x1, y2 - y1, x2 - x1); };
        const int R = clip.right, L = clip.left;
        switch (dispatch) {
            case 0:
                line_clip_y(table, next, x1, y1, x2, y2, flags1, f2, clip);
                break;
            case 1: {
                // The part beyond the right side is not dropped but flattened onto it, from r to
                // y2. The outline keeps its full height that way, and rows inside the clip still
                // see an edge there.
                const int r = yr();
                const unsigned int fr = VerticalFlags(r, clip);
                line_clip_y(table, next, x1, y1, R, r, flags1, fr, clip);
                line_clip_y(table, next, R, r, R, y2, fr, f2, clip);
                break;
            }
            case 2: {
                const int r = yr();
                const unsigned int fr = VerticalFlags(r, clip);
                line_clip_y(table, next, R, y1, R, r, flags1, fr, clip);
                line_clip_y(table, next, R, r, x2, y2, fr, f2, clip);
                break;
            }
            case 3:
                // Entirely to the right: the whole segment collapses onto the right side.
                line_clip_y(table, next, R, y1, R, y2, flags1, f2, clip);
                break;
            case 4: {
                const int l = yl();
                const unsigned int fl = VerticalFlags(l, clip);
                line_clip_y(table, next, x1, y1, L, l, flags1, fl, clip);
                line_clip_y(table, next, L, l, L, y2, fl, f2, clip);
                break;
            }
            case 6: {
                // Crosses the full width, giving up to three edges: along the right side, across,
                // then along the left. Sharing r, l and their flags between neighbouring pieces
                // keeps the chain joined.
                const int r = yr(), l = yl();
                const unsigned int fr = VerticalFlags(r, clip), fl = VerticalFlags(l, clip);
                line_clip_y(table, next, R, y1, R, r, flags1, fr, clip);
                line_clip_y(table, next, R, r, L, l, fr, fl, clip);
                line_clip_y(table, next, L, l, L, y2, fl, f2, clip);
                break;
            }
            case 8: {
                const int l = yl();
                const unsigned int fl = VerticalFlags(l, clip);
                line_clip_y(table, next, L, y1, L, l, flags1, fl, clip);
                line_clip_y(table, next, L, l, x2, y2, fl, f2, clip);
                break;
            }
            case 9: {
                const int r = yr(), l = yl();
                const unsigned int fr = VerticalFlags(r, clip), fl = VerticalFlags(l, clip);
                line_clip_y(table, next, L, y1, L, l, flags1, fl, clip);
                line_clip_y(table, next, L, l, R, r, fl, fr, clip);
                line_clip_y(table, next, R, r, R, y2, fr, f2, clip);
                break;
            }
            case 12:
                line_clip_y(table, next, L, y1, L, y2, flags1, f2, clip);
                break;
            default:
                // The remaining values would need one point to be both left and right of the clip,
                // which cannot happen while left <= right.
                break;
        }
    }
    // Done even when no edge was added, because the next segment starts here and its flags must
    // match its point.
    flags1 = f2;
    x1 = x2;
    y1 = y2;
}
