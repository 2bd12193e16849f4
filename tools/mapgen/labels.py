"""Merged road-name labels: what joining the road-name parts of a view's tiles
must give, computed two independent ways.

`merge` runs the joining rules over decoded tiles: records per style in key
order (at most 800), a part joins another only end to start in their own
directions, names compared over at most 23 units, chains of at most 258 parts
from every record without a predecessor, points turned into map units with the
engine's float arithmetic and each junction written once, thinned when the
request level lies below the data level.

`from_city` derives the same labels from the generator's own road pieces: for
each road, the pieces in the view's tiles chained where one ends and the next
begins.  The two agree on every generated view; an engine's merger must give
the same labels (as a multiset: chain order follows key order).
"""

import struct

import geom
import grid
import tiles

MAX_RECORDS = 800
MAX_PARTS = 258


def _f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def _scale(data_level):
    return _f32(1.0 / 2.0 ** (data_level - 18))


def _to_map(key, x, y):
    s = _scale(key["data_level"])
    left, bottom = _f32(float(key["bound"][0])), _f32(float(key["bound"][3]))
    return (int(_f32(_f32(x * s) + left)), int(_f32(_f32(y * s) + bottom)))


def level_bit(key):
    b = key["row_low"] - key["req_level"] + 7
    return (1 << b) if 0 <= b <= 7 else 0


def tolerance(key):
    d = key["req_level"] - key["data_level"]
    t = int(_f32(1.0 / 2.0 ** d))
    return t * t


def _name_key(name):
    units = struct.unpack("<%dH" % (len(name.encode("utf-16-le", "surrogatepass")) // 2),
                          name.encode("utf-16-le", "surrogatepass"))[:23]
    out = []
    for u in units:
        if u == 0:
            break
        out.append(u)
    return tuple(out)


class _Record:
    __slots__ = ("style", "name", "key", "points", "start", "end", "prev", "next")

    def __init__(self, style, name, key, points):
        self.style, self.name, self.key, self.points = style, name, key, points
        if len(points) >= 4:
            self.start = _to_map(key, points[0], points[1])
            self.end = _to_map(key, points[-2], points[-1])
        else:
            self.start = self.end = (0, 0)
        self.prev = self.next = None


def _link(table, new):
    for r in table:
        if r.name != new.name:
            continue
        linked_here = False
        if r.prev is None and new.next is None and r.start == new.end:
            new.next, r.prev = r, new
            linked_here = True
        if r.next is None and new.prev is None and r.end == new.start:
            if linked_here:
                break
            r.next, new.prev = new, r
    table.append(new)


def _serial(chain, tol):
    pts = []
    for i, rec in enumerate(chain):
        mp = []
        p = rec.points
        for j in range(0, len(p), 2):
            x, y = _to_map(rec.key, p[j], p[j + 1])
            mp.extend((x, y, 0))
        if i > 0 and pts and mp:
            pts[-3:] = mp[:3]
            pts.extend(mp[3:])
        else:
            pts.extend(mp)
    count = len(pts) // 3
    if tol > 1:
        _, count, _, pts = geom.douglas_peucker(pts, count, count * 12, tol, 32)
    return pts


def merge(keyed_dumps):
    """Merged labels of [(key, entity dump)] in key order (dumps as the
    reader makes them).  Returns a list of {"style", "name", "parts",
    "points": [x, y, z, ...]}."""
    tables = []           # [(style, [records])]
    count = 0
    last_key = None
    for key, dump in keyed_dumps:
        last_key = key
        bit = level_bit(key)
        full = False
        for layer in dump.get("layers", []):
            if layer["kind"] != 5:
                continue
            for s in layer["sets"]:
                for o in s["objects"]:
                    if o.get("released") or not (o["mask"] & bit):
                        continue
                    for part in o["parts"]:
                        if count >= MAX_RECORDS:
                            full = True
                            break
                        rec = _Record(s["style"], _name_key(o["name"]), key, part["points"])
                        for st, tab in tables:
                            if st == s["style"]:
                                _link(tab, rec)
                                break
                        else:
                            tables.append((s["style"], [rec]))
                        count += 1
                    if full:
                        break
                if full:
                    break
            break            # only the first road-name layer of a tile
        if full:
            break
    if last_key is None:
        return []
    tol = tolerance(last_key)
    out = []
    for style, tab in tables:
        for head in tab:
            if head.prev is not None:
                continue
            chain = [head]
            r = head.next
            while r is not None and r is not head and len(chain) < MAX_PARTS:
                chain.append(r)
                r = r.next
            name = struct.pack("<%dH" % len(head.name), *head.name).decode(
                "utf-16-le", "surrogatepass")
            out.append({"style": style, "name": name, "parts": len(chain),
                        "points": _serial(chain, tol)})
    return out


def from_city(city, level, rect, up=0):
    """The labels of a view from the generator's road pieces."""
    keys = grid.query("map", level, rect, up)
    if not keys:
        return []
    row = keys[0]["row"]
    built = tiles.build_row(city, row)
    roads = {r["id"]: r for r in city["roads"]}
    u = tiles.unit(row)
    bit = level_bit(keys[0])
    pieces = {}
    for k in keys:
        t = built.get(grid.map_cid(k))
        if t is None:
            continue
        for rid, pc in t[2]:
            r = roads[rid]
            if not (tiles.level_mask(row, r["label_level"]) & bit):
                continue
            pieces.setdefault(rid, []).append(pc)
    tol = tolerance(keys[-1])
    out = []
    for rid in sorted(pieces):
        r = roads[rid]
        pcs = pieces[rid]
        starts = {}
        for i, pc in enumerate(pcs):
            starts.setdefault(pc[0], i)
        ends = {pc[-1] for pc in pcs}
        for i, pc in enumerate(pcs):
            if pc[0] in ends:
                continue
            pts = list(pc)
            n = 1
            while pts[-1] in starts and n < MAX_PARTS:
                nxt = pcs[starts[pts[-1]]]
                pts.extend(nxt[1:])
                n += 1
            flat = []
            for gx, gy in pts:
                flat.extend((grid.WORLD[0] + gx * u, grid.WORLD[3] + gy * u, 0))
            count = len(pts)
            if tol > 1:
                _, count, _, flat = geom.douglas_peucker(flat, count, count * 12, tol, 32)
            out.append({"style": r["feature"], "name": r["name"][:23], "parts": n,
                        "points": flat})
    return out


def canonical(labels):
    """Labels in an order that does not depend on key order."""
    return sorted(labels, key=lambda l: (l["style"], l["name"], l["points"][:2]))
