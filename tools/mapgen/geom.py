"""Geometry for the generator and the reference checks: exact integer clipping
of lines and polygons to tile squares, and Douglas-Peucker thinning with the
engine's arithmetic.

Clipping works on integer grid coordinates and rounds every edge crossing from
the segment's endpoints taken in a fixed order, so the two tiles on either side
of an edge compute the same crossing point and neighbouring pieces meet exactly.

Douglas-Peucker follows the engine's rules: squared distances from a point to
the chord (`proj_dis2`), products of coordinate differences exact (they fit in
64 bits for differences below 2^31), the squared perpendicular distance taken
as c * c / L in doubles with c the exact cross product converted to a double,
each distance truncated to an integer and compared with the tolerance; the
first and last points always stay.  The recursion is run on an explicit stack,
so 65535-point lines cannot exhaust it.
"""


def _round_div(num, den):
    """num / den rounded half up, den > 0."""
    return (2 * num + den) // (2 * den)


def _cross_x(a, b, x):
    """Point of segment ab on the vertical line x (a.x != b.x), rounded."""
    if (a[0], a[1]) > (b[0], b[1]):
        a, b = b, a
    return (x, a[1] + _round_div((x - a[0]) * (b[1] - a[1]), b[0] - a[0]))


def _cross_y(a, b, y):
    if (a[1], a[0]) > (b[1], b[0]):
        a, b = b, a
    return (a[0] + _round_div((y - a[1]) * (b[0] - a[0]), b[1] - a[1]), y)


def _inside(p, edge, v):
    return (p[0] >= v, p[0] <= v, p[1] >= v, p[1] <= v)[edge]


def _cross(a, b, edge, v):
    return _cross_x(a, b, v) if edge < 2 else _cross_y(a, b, v)


def clip_polyline(points, x0, y0, x1, y1):
    """Pieces of a polyline inside the closed square [x0, x1] x [y0, y1], each a
    list of at least two distinct points, in the polyline's own direction."""
    pieces = []
    cur = []

    def flush():
        nonlocal cur
        dedup = []
        for p in cur:
            if not dedup or dedup[-1] != p:
                dedup.append(p)
        if len(dedup) >= 2:
            pieces.append(dedup)
        cur = []

    for i in range(len(points) - 1):
        seg = _clip_segment(points[i], points[i + 1], x0, y0, x1, y1)
        if seg is None:
            flush()
            continue
        a, b = seg
        if cur and cur[-1] != a:
            flush()
        if not cur:
            cur.append(a)
        cur.append(b)
        if b != points[i + 1]:
            flush()
    flush()
    return pieces


def _clip_segment(a, b, x0, y0, x1, y1):
    """The part of segment ab inside the square, its ends rounded the same way
    from either side of each edge; None when nothing (or one point) is inside."""
    bounds = ((0, x0), (1, x1), (2, y0), (3, y1))
    p, q = a, b
    for edge, v in bounds:
        pin, qin = _inside(p, edge, v), _inside(q, edge, v)
        if not pin and not qin:
            return None
        if pin and qin:
            continue
        # The original segment is crossed at v; rounding from the original
        # endpoints keeps the crossing independent of the tile doing it.
        c = _cross(a, b, edge, v)
        if pin:
            q = c
        else:
            p = c
    if p == q:
        return None
    for pt in (p, q):
        if not (x0 <= pt[0] <= x1 and y0 <= pt[1] <= y1):
            return None
    return p, q


def clip_polygon(points, x0, y0, x1, y1):
    """Sutherland-Hodgman clip of a closed ring (first point not repeated) to
    the square; [] when less than a triangle remains.

    Every vertex remembers the original edge that leaves it (None for a run
    along a clip line), and crossings are computed from that original edge's
    endpoints: a long edge cut by two clip lines then gets the same crossing
    points in every tile it passes, however the tile reached it."""
    n = len(points)
    ring = [(points[i], (points[i], points[(i + 1) % n])) for i in range(n)]
    for edge, v in ((0, x0), (1, x1), (2, y0), (3, y1)):
        if not ring:
            break
        out = []
        m = len(ring)
        for i in range(m):
            cur, cur_line = ring[i]
            prev, prev_line = ring[i - 1]
            cin, pin = _inside(cur, edge, v), _inside(prev, edge, v)
            a, b = prev_line if prev_line is not None else (prev, cur)
            if cin:
                if not pin:
                    out.append((_cross(a, b, edge, v), prev_line))
                out.append((cur, cur_line))
            elif pin:
                out.append((_cross(a, b, edge, v), None))
        ring = out
    dedup = []
    for p, _ in ring:
        if not dedup or dedup[-1] != p:
            dedup.append(p)
    while len(dedup) > 1 and dedup[0] == dedup[-1]:
        dedup.pop()
    if len(dedup) < 3 or area2(dedup) == 0:
        return []
    return dedup


def area2(ring):
    s = 0
    n = len(ring)
    for i in range(n):
        x0, y0 = ring[i][0], ring[i][1]
        x1, y1 = ring[(i + 1) % n][0], ring[(i + 1) % n][1]
        s += x0 * y1 - x1 * y0
    return s


def proj_dis2(px, py, ax, ay, bx, by):
    """Squared distance from p to the segment ab, as the engine computes it."""
    L = (ax - bx) * (ax - bx) + (ay - by) * (ay - by)
    if L == 0:
        return float((px - ax) * (px - ax) + (py - ay) * (py - ay))
    dot = (px - ax) * (bx - ax) + (py - ay) * (by - ay)
    t = float(dot) / float(L)
    if t > 1.0 or t < 0.0:
        da = float((px - ax) * (px - ax) + (py - ay) * (py - ay))
        db = float((px - bx) * (px - bx) + (py - by) * (py - by))
        return da if da < db else db
    c = float((by - ay) * (px - ax) - (bx - ax) * (py - ay))
    return c * c / float(L)


def douglas_flags(xs, ys, tolerance):
    """Keep flags of the Douglas-Peucker run over the points (xs[i], ys[i]).
    The distance of `proj_dis2` is written out in the loop for speed."""
    n = len(xs)
    keep = bytearray(b"\x01") * n
    stack = [(0, n - 1)]
    while stack:
        first, last = stack.pop()
        if last - first < 2:
            continue
        ax, ay, bx, by = xs[first], ys[first], xs[last], ys[last]
        ex, ey = bx - ax, by - ay
        L = ex * ex + ey * ey
        fL = float(L)
        best, index = -1, first
        for i in range(first + 1, last):
            px, py = xs[i] - ax, ys[i] - ay
            if L == 0:
                d = px * px + py * py
            else:
                dot = px * ex + py * ey
                t = dot / fL
                if t > 1.0 or t < 0.0:
                    qx, qy = xs[i] - bx, ys[i] - by
                    da, db = px * px + py * py, qx * qx + qy * qy
                    d = da if da < db else db
                else:
                    c = float(ey * px - ex * py)
                    d = int(c * c / fL)
            if d > best:
                best, index = d, i
        if best < tolerance:
            keep[first + 1:last] = bytes(last - first - 1)
        else:
            stack.append((index, last))
            stack.append((first, index))
    return keep


def douglas_peucker(points, count, length, tolerance, bits):
    """The engine's thinning of a flat list of integer coordinates.

    bits 16 or 32 is the coordinate width; the layout follows from count and
    length: count * 2 * bits/8 bytes is 2-D, count * 3 * bits/8 is 3-D, any
    other length is refused.  Returns (1, count, length, points) or (0, count,
    length, points unchanged) when refused."""
    w = bits // 8
    if not points or length == 0 or count < 3 or tolerance < 1:
        return 0, count, length, points
    if length == count * 2 * w:
        dims = 2
    elif length == count * 3 * w:
        dims = 3
    else:
        return 0, count, length, points
    if len(points) < count * dims:
        return 0, count, length, points
    xs = points[0:count * dims:dims]
    ys = points[1:count * dims:dims]
    keep = douglas_flags(xs, ys, tolerance)
    out = []
    for i in range(count):
        if keep[i]:
            out.extend(points[i * dims:(i + 1) * dims])
    n = len(out) // dims
    return 1, n, n * dims * w, out
