"""Cutting the city into vector tiles of rows 0-11.

For each row every tile that covers the city square gets an entity: the city's
geometry snapped to the row's grid (2^(18 - data level) map units), clipped to
the tile square in grid units, so that a piece ending on a tile edge ends on
exactly the point where the neighbour's piece starts.  Building heights are
written in the units the map draws them in (`height_units`).  Each object carries the
level mask of the row's view levels at which its feature is shown; features not
shown at any level of the row are left out.  Road names become one road-name
label per road and tile, whose parts are that road's line pieces in the tile.

Layer order in a tile: surfaces, lines, buildings, image, point labels, road
names.  Set order follows `SURFACE_ORDER`, `ROAD_ORDER` and the feature ids.
"""

import features
import geom
import grid
from entity import write_entity

ROWS = range(12)
SURFACE_ORDER = [201, 204, 203, 202]   # urban under campus under park under water
ROAD_ORDER = [103, 102, 101]           # streets under arterials under expressways
WL, WB = grid.WORLD[0], grid.WORLD[3]


def row_levels(row):
    r = grid.MAP_ROWS[row]
    return r[0], r[1], r[2]


def level_mask(row, min_level, max_level=20):
    low, high, _ = row_levels(row)
    m = 0
    for lvl in range(low, high + 1):
        if min_level is not None and min_level <= lvl <= max_level:
            m |= 1 << (low - lvl + 7)
    return m


def unit(row):
    return 1 << (18 - row_levels(row)[2])


# The map draws a building's height with the same factor as x and y, and its
# camera sits `near` units above the map plane (the phone's projection: near 100,
# mid 400).  A height in metres would then rise to half the eye's height at
# level 18 for a 50 m block and pierce the eye at level 19; the tiles carry
# heights scaled by near / mid instead, which draws a building as a camera at the
# map plane's own distance (mid) would see it.
HEIGHT_SCALE = (100, 400)


def height_units(metres, row):
    """The tile height of a building of that many metres: metres x near / mid in
    the row's grid units, rounded, at least 1 so that every building has walls."""
    num, den = HEIGHT_SCALE
    u = unit(row)
    return max(1, (2 * metres * num + den * u) // (2 * den * u))


def snap(x, y, u):
    """Grid coordinates (from the world's south-west corner) of a map point."""
    h = u // 2
    return ((x - WL + h) // u, (y - WB + h) // u)


def _snapped(points, u):
    """Grid points of a line or ring, repeated points dropped."""
    out = []
    for x, y in points:
        p = snap(x, y, u)
        if not out or out[-1] != p:
            out.append(p)
    return out


def tile_keys(row, bound):
    """Keys of a row whose tiles cover the bound (left, top, right, bottom)."""
    side = grid.map_row_side(row)
    low = row_levels(row)[0]
    left, top, right, bottom = bound
    x = left - (left - WL) % side
    keys = []
    y0 = bottom - (bottom - WB) % side
    while x < right:
        y = y0
        while y < top:
            keys.append(grid.enumerate_row("map", low, [x, y + 1, x + 1, y], row, low)[0])
            y += side
        x += side
    keys.sort(key=lambda k: (k["bound"][3], k["bound"][0]))
    return keys


def _tile_grid_box(key, u):
    l, t, r, b = key["bound"]
    gx0, gy0 = (l - WL) // u, (b - WB) // u
    return gx0, gy0, gx0 + 1024, gy0 + 1024


def _bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def _near(index, box):
    """Tiles whose grid square may touch a grid-unit box."""
    out = []
    for tx in range(box[0] // 1024 - 1, box[2] // 1024 + 1):
        for ty in range(box[1] // 1024 - 1, box[3] // 1024 + 1):
            t = index.get((tx, ty))
            if t is not None:
                gb = t["gbox"]
                if not (box[2] < gb[0] or box[0] > gb[2] or box[3] < gb[1] or box[1] > gb[3]):
                    out.append(t)
    return out


def build_row(city, row):
    """{CID: (key, layers, pieces)} for one row.  pieces lists, per tile, the
    road pieces as (road id, piece index, grid points) for the label checks."""
    u = unit(row)
    keys = tile_keys(row, city["bound"])
    tiles = {}
    for k in keys:
        gb = _tile_grid_box(k, u)
        tiles[grid.map_cid(k)] = {"key": k, "gbox": gb, "surf": {}, "lines": {}, "bld": {},
                                  "img": [], "pts": {}, "names": {}, "pieces": []}
    tlist = list(tiles.values())
    index = {(t["gbox"][0] // 1024, t["gbox"][1] // 1024): t for t in tlist}

    def cut_polygon(points, mask, dest, feature, extra):
        ring = _snapped(points, u)
        if len(ring) < 3:
            return
        for t in _near(index, _bbox(ring)):
            gb = t["gbox"]
            clipped = geom.clip_polygon(ring, *gb)
            if clipped:
                o = {"mask": mask, "points": [(x - gb[0], y - gb[1]) for x, y in clipped]}
                o.update(extra)
                t[dest].setdefault(feature, []).append(o)

    for a in city["areas"]:
        mask = level_mask(row, a["min_level"])
        if mask:
            cut_polygon(a["points"], mask, "surf", a["feature"], {})
    for b in city["buildings"]:
        mask = level_mask(row, features.BY_ID[b["feature"]].min_level)
        if mask:
            cut_polygon(b["points"], mask, "bld", b["feature"],
                        {"height": height_units(b["height"], row)})

    # Roads and their names.
    for r in city["roads"]:
        mask = level_mask(row, r["min_level"])
        if not mask:
            continue
        lmask = level_mask(row, r["label_level"])
        line = _snapped(r["points"], u)
        if len(line) < 2:
            continue
        for t in _near(index, _bbox(line)):
            gb = t["gbox"]
            pieces = geom.clip_polyline(line, *gb)
            if not pieces:
                continue
            objs = []
            for pc in pieces:
                objs.append({"mask": mask, "points": [(x - gb[0], y - gb[1]) for x, y in pc]})
                t["pieces"].append((r["id"], pc))
            t["lines"].setdefault(r["feature"], []).extend(objs)
            if lmask:
                t["names"].setdefault(r["feature"], []).append(
                    {"mask": lmask, "attr": 0, "name": r["name"], "parts": objs})

    # The image, whole, in the tile holding its corner.
    img = city["image"]
    mask = level_mask(row, features.BY_ID[img["feature"]].min_level)
    if mask:
        gx, gy = snap(img["x"], img["y"], u)
        for t in tlist:
            gb = t["gbox"]
            if gb[0] <= gx < gb[2] and gb[1] <= gy < gb[3]:
                t["img"].append({"mask": mask, "x": gx - gb[0], "y": gy - gb[1], "type": 1,
                                 "png": img["png"]})

    # Point labels, in map units, in the tile that holds the point.
    for p in city["places"]:
        mask = level_mask(row, p["min_level"], p["max_level"])
        if not mask:
            continue
        x, y = p["point"]
        for t in tlist:
            l, top, rt, b = t["key"]["bound"]
            if l <= x < rt and b <= y < top:
                t["pts"].setdefault(p["feature"], []).append(
                    {"mask": mask, "x": x, "y": y, "uid_a": p["uid"][0], "uid_b": p["uid"][1],
                     "rank": p["rank"], "nibbles": p["nibbles"], "name": p["name"]})
                break

    out = {}
    for cid, t in tiles.items():
        layers = []
        sets = [(f, t["surf"][f]) for f in SURFACE_ORDER if f in t["surf"]]
        if sets:
            layers.append((7, sets))
        sets = [(f, t["lines"][f]) for f in ROAD_ORDER if f in t["lines"]]
        if sets:
            layers.append((4, sets))
        sets = [(f, t["bld"][f]) for f in sorted(t["bld"])]
        if sets:
            layers.append((8, sets))
        if t["img"]:
            layers.append((9, [(img["feature"], t["img"])]))
        sets = [(f, t["pts"][f]) for f in sorted(t["pts"])]
        if sets:
            layers.append((3, sets))
        sets = [(f, t["names"][f]) for f in ROAD_ORDER if f in t["names"]]
        if sets:
            layers.append((5, sets))
        out[cid] = (t["key"], layers, t["pieces"])
    return out


def build(city):
    """[(key, entity bytes, pieces)] of every tile of rows 0-11."""
    result = []
    for row in ROWS:
        for cid, (key, layers, pieces) in build_row(city, row).items():
            result.append((key, write_entity(layers), pieces))
    return result
