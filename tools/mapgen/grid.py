"""Tile grids of the three tiled data kinds and the texts of their tile keys.

The level tables, the enumeration of the tile keys that cover a rectangle (with
the same row-cut at 100 keys and the same coarser-row rules as the engine's
queries), the distance order and the cache and request texts.  Written from the
formats alone so that the engine's enumerators can be checked against it on
random rectangles, levels, offsets and world rectangles.

A key is a dict with the fields of the engine's tile key:
  version, traffic_a, traffic_b, kind (1 map, 16 traffic, 256 satellite),
  rec_kind, cls, row, row_low, data_level, req_level, view_level,
  bset, block, parcel, entity, col, line, bound = [left, top, right, bottom].
"""

WORLD = (-(1 << 25), 1 << 25, 1 << 25, -(1 << 25))  # left, top, right, bottom

# Vector map rows: low level, high level, data level, then the divisions
# (block sets, blocks, parcels, entities; across and down).
MAP_ROWS = [
    (16, 20, 18, 128, 128, 8, 8, 8, 8, 8, 8),
    (13, 15, 15, 16, 16, 8, 8, 8, 8, 8, 8),
    (12, 12, 12, 8, 8, 8, 8, 8, 8, 8, 8),
    (11, 11, 11, 4, 4, 8, 8, 8, 8, 8, 8),
    (10, 10, 10, 2, 2, 8, 8, 8, 8, 8, 8),
    (9, 9, 9, 2, 2, 4, 4, 8, 8, 8, 8),
    (8, 8, 8, 2, 2, 2, 2, 8, 8, 8, 8),
    (7, 7, 7, 2, 2, 1, 1, 8, 8, 8, 8),
    (6, 6, 6, 2, 2, 1, 1, 4, 4, 8, 8),
    (5, 5, 5, 2, 2, 1, 1, 2, 2, 8, 8),
    (4, 4, 4, 2, 2, 1, 1, 1, 1, 8, 8),
    (3, 3, 3, 2, 2, 1, 1, 1, 1, 4, 4),
]

# Satellite rows: level 19 - r, square tiles of side 2^(26 - level).
DOM_ROWS = [(19 - r, 19 - r, 19 - r, 1 << (7 + r), 1 << (7 + r)) for r in range(17)]

# Traffic rows: level 20 - r, data level 18.
ITS_ROWS = [(20 - r, 20 - r, 18, 8192 if r < 5 else 16384, 8192 if r < 5 else 16384)
            for r in range(11)]

KIND_MAP, KIND_ITS, KIND_DOM = 1, 16, 256
ROW_CUT = 100


def map_row_side(row):
    """Entity side of a vector row in map units."""
    r = MAP_ROWS[row]
    return (1 << 26) // (r[3] * r[5] * r[7] * r[9])


def map_row_for_level(level):
    for i, r in enumerate(MAP_ROWS):
        if r[0] <= level <= r[1]:
            return i
    return None


def empty_key():
    return dict(version=0, traffic_a=0, traffic_b=0, kind=0, rec_kind=0, cls=0,
                row=255, row_low=0, data_level=0, req_level=0, view_level=255,
                bset=0, block=0, parcel=0, entity=0, col=0, line=0,
                bound=[0, 0, 0, 0])


def _cdiv(a, b):
    """C integer division (truncating toward zero)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def _cmod(a, b):
    return a - _cdiv(a, b) * b


def _rect_empty(rect):
    return rect is None or rect[2] - rect[0] == 0 or rect[1] - rect[3] == 0


def query(kind, level, rect, up=0, world=WORLD):
    """Keys of kind ("map", "dom" or "its") for a view level and rectangle
    (left, top, right, bottom); up moves that many rows towards coarser data.
    Returns the list of keys (empty when the engine's query gives 0)."""
    rows = {"map": MAP_ROWS, "dom": DOM_ROWS, "its": ITS_ROWS}[kind]
    if _rect_empty(rect):
        return []
    row = None
    for i, r in enumerate(rows):
        if r[0] <= level <= r[1]:
            row = i
            break
    if row is None:
        return []
    j = row + up
    if j >= len(rows):
        return []
    if kind == "map" and up > 0 and level > rows[j][1] + 4:
        return []
    req = level if up == 0 else rows[j][1]
    return enumerate_row(kind, level, rect, j, req, world)


def enumerate_row(kind, level, rect, j, req, world=WORLD):
    rows = {"map": MAP_ROWS, "dom": DOM_ROWS, "its": ITS_ROWS}[kind]
    r = rows[j]
    wl, wt, wr, wb = world
    if _rect_empty(rect):
        return []
    left, top, right, bottom = rect
    if left > wr or right < wl or bottom > wt or top < wb:
        return []
    base = empty_key()
    base.update(kind={"map": KIND_MAP, "dom": KIND_DOM, "its": KIND_ITS}[kind],
                rec_kind=4 if kind == "map" else 0, cls=1, row=j, row_low=r[0],
                data_level=r[2], req_level=req, view_level=level)
    if kind == "map":
        ww, wh = wr - wl, wt - wb
        bsw, bsh = _cdiv(ww, r[3]), _cdiv(wh, r[4])
        bw, bh = _cdiv(bsw, r[5]), _cdiv(bsh, r[6])
        pw, ph = _cdiv(bw, r[7]), _cdiv(bh, r[8])
        tw, th = _cdiv(pw, r[9]), _cdiv(ph, r[10])
    else:
        tw, th = r[3], r[4]
    if tw <= 0 or th <= 0:
        return []
    x0, x1 = max(wl, left), min(wr, right)
    y0, y1 = max(wb, bottom), min(wt, top)
    xs = x0 - _cmod(x0 - wl, tw)
    ys = y0 - _cmod(y0 - wb, th)
    keys = []
    y = ys
    while y < y1:
        x = xs
        while x < x1:
            k = dict(base)
            if kind == "map":
                dx, dy = x - wl, y - wb
                k["bset"] = _cdiv(dy, bsh) * r[3] + _cdiv(dx, bsw)
                k["block"] = _cdiv(_cmod(dy, bsh), bh) * r[5] + _cdiv(_cmod(dx, bsw), bw)
                k["parcel"] = _cdiv(_cmod(dy, bh), ph) * r[7] + _cdiv(_cmod(dx, bw), pw)
                k["entity"] = _cdiv(_cmod(dy, ph), th) * r[9] + _cdiv(_cmod(dx, pw), tw)
            else:
                k["col"] = _cdiv(x, tw)
                k["line"] = _cdiv(y, th)
            k["bound"] = [x, y + th, x + tw, y]
            keys.append(k)
            if len(keys) > ROW_CUT:
                break
            x += tw
        y += th
    return keys


def _s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def _s8(v):
    v &= 0xFF
    return v - 256 if v & 0x80 else v


def _map_text(a, b, c, d, e, f):
    return ("%1d%2d%4d%2d%2d%2d" % (a, b, c, d, e, f)).replace(" ", "0")


def map_cid(k):
    return _map_text(_s8(k["cls"]), _s8(k["row"]), k["bset"], k["block"], k["parcel"], k["entity"])


def map_rid(k):
    return _map_text(_s8(k["cls"]), _s8(k["req_level"]), k["bset"], k["block"], k["parcel"],
                     k["entity"])


def dom_cid(k):
    return "%d_%d_%d" % (_s8(k["req_level"]), k["col"], k["line"])


def dom_rid(k):
    return "%d_%d" % (k["col"], k["line"])


its_cid = dom_cid


def its_rid(k):
    return "%d_%d_%d,%d,%d" % (k["col"], k["line"], _s8(k["req_level"]), _s32(k["traffic_b"]),
                               _s32(k["traffic_a"]))


def texts(k):
    """The cache and request texts that belong to the key's data kind."""
    if k["kind"] == KIND_MAP:
        return map_cid(k), map_rid(k)
    if k["kind"] == KIND_DOM:
        return dom_cid(k), dom_rid(k)
    return its_cid(k), its_rid(k)


def centre_of(rect):
    """Centre as the engine computes it: left + ((right - left) >> 1), likewise
    for bottom and top."""
    return (rect[0] + ((rect[2] - rect[0]) >> 1), rect[3] + ((rect[1] - rect[3]) >> 1))


def distance(k, centre):
    cx, cy = centre_of(k["bound"])
    return abs(centre[0] - cx) + abs(centre[1] - cy)
