/*
 * Cuts an outline into convex pieces and, separately, computes a shade for its edges.
 * ZGLCreatePolyList numbers the points and hands the polygon to RogersDecompose, which takes
 * polygons off a stack, finds a reflex corner with GetNotMarkConvex, lets GetSplitPointByRgnBCDis
 * choose the other end of a diagonal and has Split make two smaller polygons. A polygon with no
 * reflex corner, or no usable diagonal, goes to the list as it is. Positions in a polygon's list
 * and the vertex indices stored there are different numbers: the cross product takes indices.
 */
#include "ZGLConvex.h"

#include <math.h>

#include "CVMem.h"

namespace {

inline int Prev(int k, int n) { return (k + n - 1) % n; }
inline int Next(int k, int n) { return (k + 1) % n; }

inline bool ValidPosition(const tagPolyIndex* poly, int p) { return p >= 0 && p < poly->GetSize(); }

}  // namespace

int64_t Multiply(_VPointS3* pts, short a, short b, short c) {
    const int64_t bx = pts[b].x, by = pts[b].y;
    return (bx - pts[a].x) * (pts[c].y - by) - (pts[c].x - bx) * (by - pts[a].y);
}

int64_t FuncVal(_VPointS3* pts, short a, short b, short c) { return Multiply(pts, a, b, c); }

int64_t dotMultiple(_VPointS3& a, _VPointS3& b) {
    return static_cast<int64_t>(a.x) * b.x + static_cast<int64_t>(a.y) * b.y;
}

void Normalize(_VPointS3& v) {
    const int64_t l2 = static_cast<int64_t>(v.x) * v.x + static_cast<int64_t>(v.y) * v.y;
    if (l2 <= 0) return;
    const float len = sqrtf(static_cast<float>(l2));
    v.x = static_cast<int16_t>(static_cast<float>(v.x) / len);
    v.y = static_cast<int16_t>(static_cast<float>(v.y) / len);
}

// Returns 1 for a reflex corner and 0 for a convex or straight one, the reverse of its name;
// SetsSplit relies on that. Below 4 points it returns 1 for any position.
int IsConvex(_VPointS3* pts, tagPolyIndex* poly, int k) {
    const int n = poly->GetSize();
    if (n < 4) return 1;
    const tagPolyIndex& p = *poly;
    return Multiply(pts, p[Prev(k, n)], p[k], p[Next(k, n)]) < 0 ? 1 : 0;
}

int GetNotMarkConvex(_VPointS3* pts, tagPolyIndex* poly) {
    const int n = poly->GetSize();
    if (n < 4) return -1;
    const tagPolyIndex& p = *poly;
    for (int k = 0; k < n; ++k) {
        if (Multiply(pts, p[Prev(k, n)], p[k], p[Next(k, n)]) < 0) return k;
    }
    return -1;
}

bool IsIntersection(_VPointS3* pts, short a, short b, short c, short d) {
    const float d1x = static_cast<float>(static_cast<int16_t>(pts[b].x - pts[a].x));
    const float d1y = static_cast<float>(static_cast<int16_t>(pts[b].y - pts[a].y));
    const float d2x = static_cast<float>(static_cast<int16_t>(pts[d].x - pts[c].x));
    const float d2y = static_cast<float>(static_cast<int16_t>(pts[d].y - pts[c].y));
    const float den = d1x * d2y - d1y * d2x;
    // Nearly parallel pairs, with a squared sine of 0.01 or less, and zero-length segments count
    // as not crossing. Directions (10, 0) and (100, 5) give den = 50, and 2500 is less than 0.01 *
    // 100 * 10025 = 10025, so the answer is false.
    if (!(den * den > 0.01f * (d1x * d1x + d1y * d1y) * (d2x * d2x + d2y * d2y))) return false;
    const float ex = static_cast<float>(pts[c].x - pts[a].x);
    const float ey = static_cast<float>(pts[c].y - pts[a].y);
    const float t = (d2y * ex - d2x * ey) / den;
    const float u = (d1y * ex - d1x * ey) / den;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

int IsVisible(_VPointS3* pts, tagPolyIndex* poly, int a, int b) {
    const int n = poly->GetSize();
    const tagPolyIndex& p = *poly;
    for (int i = 0; i < n; ++i) {
        const int e0 = Prev(i, n), e1 = i;
        // IsIntersection counts a shared end point as a crossing, so the edges meeting at a or b
        // are left out; otherwise they would block the diagonal.
        if (e0 == a || e0 == b || e1 == a || e1 == b) continue;
        if (IsIntersection(pts, p[a], p[b], p[e0], p[e1])) return 0;
    }
    return 1;
}

// Keeps the order of in, which GetSplitPointByRgnBCDis needs when it takes the last or first
// entry.
void VisibleSets(_VPointS3* pts, tagPolyIndex* poly, int k, CVArray<int32_t, int32_t>& in,
                 CVArray<int32_t, int32_t>& out) {
    for (int i = 0; i < in.GetSize(); ++i) {
        if (IsVisible(pts, poly, k, in[i])) out.Add(in[i]);
    }
}

void SetsSplit(_VPointS3* pts, tagPolyIndex* poly, CVArray<int32_t, int32_t>& in, CVArray<int32_t, int32_t>& convex,
               CVArray<int32_t, int32_t>& reflex) {
    for (int i = 0; i < in.GetSize(); ++i) {
        if (IsConvex(pts, poly, in[i])) {
            reflex.Add(in[i]);
        } else {
            convex.Add(in[i]);
        }
    }
}

// The largest absolute score wins, the first candidate on a tie. Since best starts at -1, a score
// of 0 still counts, so a non-empty list yields a position.
int GetBestPoint(_VPointS3* pts, tagPolyIndex* poly, int k, const CVArray<int32_t, int32_t>& cands) {
    if (cands.GetSize() == 0) return -1;
    const int n = poly->GetSize();
    const tagPolyIndex& p = *poly;
    const _VPointS3& vk = pts[p[k]];
    const _VPointS3& vp = pts[p[Prev(k, n)]];
    _VPointS3 u = {static_cast<int16_t>(vk.x - vp.x), static_cast<int16_t>(vk.y - vp.y), 0};
    Normalize(u);
    int64_t best = -1;
    int bestPos = -1;
    for (int i = 0; i < cands.GetSize(); ++i) {
        const _VPointS3& vc = pts[p[cands[i]]];
        _VPointS3 w = {static_cast<int16_t>(vc.x - vk.x), static_cast<int16_t>(vc.y - vk.y), 0};
        Normalize(w);
        int64_t score = dotMultiple(u, w);
        if (score < 0) score = -score;
        if (score > best) {
            best = score;
            bestPos = cands[i];
        }
    }
    return bestPos;
}

int GetSplitPointByRgnBCDis(_VPointS3* pts, tagPolyIndex* poly, int k, int& j, short& js) {
    const int n = poly->GetSize();
    if (n < 4 || !ValidPosition(poly, k)) return 0;
    const tagPolyIndex& p = *poly;
    const int prev = Prev(k, n), next = Next(k, n);
    CVArray<int32_t, int32_t> front, second, third, unused;
    for (int i = next;; i = Next(i, n)) {
        const int64_t a = FuncVal(pts, p[prev], p[k], p[i]);
        const int64_t b = FuncVal(pts, p[k], p[next], p[i]);
        // At a reflex corner, lying left of either edge line means the diagonal starts out inside
        // the polygon. Left of both (front) is best: the cut then leaves no reflex angle at k in
        // either piece. Both neighbours of k fall in the last set, since one of a and b is zero
        // for them and the other negative.
        if (a > 0 && b > 0) {
            front.Add(i);
        } else if (b > 0) {
            second.Add(i);
        } else if (a > 0) {
            third.Add(i);
        } else {
            unused.Add(i);
        }
        if (i == prev) break;
    }
    // Every candidate, the second set's included, must see k: a diagonal that crosses an edge would
    // give pieces reaching outside the polygon and overlapping each other.
    CVArray<int32_t, int32_t> frontVisible, secondVisible, thirdVisible;
    VisibleSets(pts, poly, k, front, frontVisible);
    VisibleSets(pts, poly, k, second, secondVisible);
    VisibleSets(pts, poly, k, third, thirdVisible);
    int found = -1;
    if (frontVisible.GetSize() > 0) {
        CVArray<int32_t, int32_t> convex, reflex;
        SetsSplit(pts, poly, frontVisible, convex, reflex);
        // A diagonal ending at another reflex corner divides that angle too, so such ends go
        // first.
        found = GetBestPoint(pts, poly, k, reflex.GetSize() > 0 ? reflex : convex);
    } else if (secondVisible.GetSize() > 0 && thirdVisible.GetSize() > 0) {
        CVArray<int32_t, int32_t> two;
        two.Add(secondVisible[secondVisible.GetSize() - 1]);
        two.Add(thirdVisible[0]);
        found = GetBestPoint(pts, poly, k, two);
    } else if (secondVisible.GetSize() > 0) {
        found = secondVisible[secondVisible.GetSize() - 1];
    } else if (thirdVisible.GetSize() > 0) {
        found = thirdVisible[0];
    }
    if (found < 0 || found >= n) return 0;
    const int lo = found < k ? found : k, hi = found < k ? k : found;
    // Refuses k itself and its neighbours, wrap included: n = 5, k = 0, found = 4 gives 0 + 5 - 4
    // = 1. Both pieces thus get at least 3 points.
    if (hi - lo < 2 || lo + n - hi < 2) return 0;
    j = found;
    js = static_cast<short>(found);
    return 1;
}

// Walks forward from j to k and from k to j, so both pieces hold both ends and keep the winding.
// With n = 6, k = 4, j = 1, a gets positions 1, 2, 3, 4 and b gets 4, 5, 0, 1.
int Split(tagPolyIndex* poly, int k, int j, tagPolyIndex* a, tagPolyIndex* b) {
    if (!poly || !a || !b || !ValidPosition(poly, k) || !ValidPosition(poly, j)) return 0;
    const int n = poly->GetSize();
    const tagPolyIndex& p = *poly;
    auto take = [&](tagPolyIndex* out, int from, int to) {
        for (int i = from; i <= to; ++i) out->Add(p[i % n]);
    };
    if (k > j) {
        take(a, j, k);
        take(b, k, j + n);
    } else {
        take(a, j, k + n);
        take(b, k, j);
    }
    return 1;
}

void RogersDecompose(_VPointS3* pts, tagPolyList* list, tagPolyIndex* poly) {
    if (!pts || !list || !poly) {
        VDelete(poly);
        return;
    }
    // Depth-first in the same order as a recursion (first half, then second) with an explicit
    // stack, so a long outline cannot exhaust the thread's stack.
    CVArray<tagPolyIndex*, tagPolyIndex*> stack;
    stack.Add(poly);
    while (stack.GetSize() > 0) {
        tagPolyIndex* cur = stack[stack.GetSize() - 1];
        stack.RemoveAt(stack.GetSize() - 1);
        if (cur->GetSize() < 4) {
            list->Add(cur);
            continue;
        }
        const int k = GetNotMarkConvex(pts, cur);
        int j = -1;
        short js = 0;
        if (k < 0 || !GetSplitPointByRgnBCDis(pts, cur, k, j, js)) {
            list->Add(cur);
            continue;
        }
        tagPolyIndex* first = VNew<tagPolyIndex>();
        tagPolyIndex* second = VNew<tagPolyIndex>();
        if (!first || !second || !Split(cur, k, j, first, second)) {
            VDelete(first);
            VDelete(second);
            list->Add(cur);
            continue;
        }
        // The halves hold their own indices, so cur can go. Both have fewer points than cur, which
        // makes the loop end.
        VDelete(cur);
        stack.Add(second);
        stack.Add(first);
    }
}

// The caller frees the result with ZGLReleasePolyList and needs pts to read the pieces. A last
// point equal to the first is dropped, as it would add a zero-length edge; an n of 0 or 1
// therefore gives one empty piece.
tagPolyList* ZGLCreatePolyList(_VPointS3* pts, unsigned int n) {
    if (!pts) return nullptr;
    tagPolyList* list = VNew<tagPolyList>();
    if (!list) return nullptr;
    unsigned int m = n;
    if (n >= 1 && pts[n - 1].x == pts[0].x && pts[n - 1].y == pts[0].y) m = n - 1;
    // Positions and vertex indices are 16-bit: a longer outline is refused (no piece) rather than
    // cut to its first points, which would be another shape.
    if (m > 32768) return list;
    tagPolyIndex* poly = VNew<tagPolyIndex>();
    if (!poly) return list;
    for (unsigned int i = 0; i < m; ++i) poly->Add(static_cast<short>(i));
    RogersDecompose(pts, list, poly);
    return list;
}

void ZGLReleasePolyList(tagPolyList* list) {
    if (!list) return;
    for (int i = 0; i < list->GetSize(); ++i) VDelete((*list)[i]);
    VDelete(list);
}

void ZGLGetLighttingValue(_VPointS3* pts, unsigned char* out, unsigned int n, int angle) {
    if (!pts || !out || n == 0) return;
    const float rot = static_cast<float>(angle) * 3.1415927f / -180.0f;
    // Takes the cosine between the edge's left-hand normal and the direction angle (in degrees),
    // scaled to 255, then 0.8 of it when positive and 0.4 of its size otherwise. With angle 0, an
    // edge along (10, -10) gives 180 and so 144, one along (10, 10) gives -180 and so 72.
    auto shade = [&](const _VPointS3& a, const _VPointS3& b) {
        const float dir = static_cast<float>(atan2(static_cast<double>(b.y - a.y), static_cast<double>(b.x - a.x)));
        const double c = cos(static_cast<double>(dir) + 3.1415927 / 2.0 + static_cast<double>(rot)) * 255.0;
        const int16_t v = static_cast<int16_t>(c);
        return v > 0 ? static_cast<unsigned char>(v * 0.8) : static_cast<unsigned char>(-v * 0.4);
    };
    for (unsigned int i = 0; i + 1 < n; ++i) out[i] = shade(pts[i], pts[i + 1]);
    out[n - 1] = shade(pts[n - 1], pts[0]);
}
