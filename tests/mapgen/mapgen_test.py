"""Checks of the sample-data generator: tiles decode to what was written,
neighbouring pieces meet, the reader's refusal rules, the grid examples,
thinning arithmetic, the PNG codec, how records travel, and the satellite and
traffic forms."""

import json
import math
import os
import struct
import sys
import tempfile
import unittest
import zlib
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "mapgen"))

import entity    # noqa: E402
import geom      # noqa: E402
import grid      # noqa: E402
import labels    # noqa: E402
import mapgen    # noqa: E402
import png       # noqa: E402
import reader    # noqa: E402
import records   # noqa: E402
import satellite  # noqa: E402
import styles    # noqa: E402
import tiles     # noqa: E402
import traffic   # noqa: E402


def _expected_dump(layers):
    """The dump a correct reader gives for writer input (screen 0)."""
    out = []
    for kind, sets in layers:
        ds = []
        for style, objs in sets:
            do = []
            for o in objs:
                flat = [v for p in o.get("points", ()) for v in p]
                if kind in (4, 7):
                    do.append({"mask": o["mask"], "points": flat})
                elif kind == 8:
                    do.append({"mask": o["mask"], "height": o["height"], "points": flat})
                elif kind == 3:
                    n = o["name"]
                    if len(n) > 22:
                        n = n[:22]
                    nib = o["nibbles"]
                    do.append({"mask": o["mask"], "x": o["x"], "y": o["y"], "uid_a": o["uid_a"],
                               "uid_b": o["uid_b"], "rank": o["rank"], "nibbles": nib,
                               "cls1": nib & 7 if nib & 8 else 255,
                               "cls2": (nib >> 4) & 7 if nib & 0x80 else 255, "name": n})
                elif kind == 5:
                    do.append({"mask": o["mask"], "attr": o["attr"], "count": len(o["parts"]),
                               "name": o["name"][:23],
                               "parts": [{"mask": p["mask"],
                                          "points": [v for q in p["points"] for v in q]}
                                         for p in o["parts"]]})
                elif kind == 9:
                    w, h, bpp, pix = png.read(o["png"])
                    import hashlib
                    do.append({"mask": o["mask"], "x": o["x"], "y": o["y"],
                               "word": (len(o["png"]) << 4) | o["type"], "width": w, "height": h,
                               "bpp": bpp, "size": len(pix), "md5": hashlib.md5(pix).hexdigest()})
            ds.append({"kind": kind, "style": style, "objects": do})
        out.append({"kind": kind, "count": len(sets), "sets": ds})
    return out


class GeneratedCity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = cls.tmp.name
        cls.doc = mapgen.generate(7, cls.out)
        cls.city = mapgen.load_city(cls.out)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_tile_decodes_to_what_was_written_and_to_its_dump(self):
        rows = {}
        images = 0
        for row in tiles.ROWS:
            for cid, (key, layers, _) in tiles.build_row(self.city, row).items():
                rows[row] = rows.get(row, 0) + 1
                with open(os.path.join(self.out, "tiles", cid + ".bin"), "rb") as f:
                    data = f.read()
                self.assertEqual(data, entity.write_entity(layers), cid)
                dump = reader.read(data)
                self.assertEqual(dump["ok"], 1, cid)
                self.assertEqual(dump["layers"], _expected_dump(layers), cid)
                with open(os.path.join(self.out, "tiles", cid + ".json")) as f:
                    self.assertEqual(json.load(f), json.loads(json.dumps(dump)), cid)
                images += sum(len(s["objects"]) for l in dump["layers"] if l["kind"] == 9
                              for s in l["sets"])
        self.assertEqual(rows, {0: 256, 1: 4, **{r: 1 for r in range(2, 12)}})
        self.assertEqual(images, 1)
        self.assertEqual(len(self.doc["tiles"]), 270)

    def test_building_heights_are_in_the_units_the_map_draws(self):
        # The map scales a tile's heights like its x and y (2^(level - data level)) and its eye
        # sits `near` units above the plane (100 with the phone's projection near 100, mid 400).
        # A tile height is the city's metres x near / mid in grid units of the tile's data level,
        # so a 60 m block stays below a third of the eye's height at level 19 and a 320 m tower
        # in front of the eye at level 18.
        near, mid = 100, 400
        metres = {}
        for b in self.city["buildings"]:
            metres.setdefault(b["feature"], set()).add(b["height"])
        seen = {}
        for t in self.doc["tiles"]:
            with open(os.path.join(self.out, "tiles", t["cid"] + ".json")) as f:
                dump = json.load(f)
            data_level = grid.MAP_ROWS[t["row"]][2]
            for layer in dump["layers"]:
                if layer["kind"] != 8:
                    continue
                for s in layer["sets"]:
                    for o in s["objects"]:
                        seen.setdefault(s["style"], set()).add((o["height"], data_level))
        self.assertEqual(set(seen), set(metres))
        for style, hs in seen.items():
            self.assertEqual({d for _, d in hs}, {18})
            expected = {max(1, int(m * near / mid / (1 << (18 - 18)) + 0.5)) for m in metres[style]}
            self.assertEqual({h for h, _ in hs}, expected, style)
        tallest = {style: max(h for h, _ in hs) for style, hs in seen.items()}
        building, tower = 301, 302
        self.assertLess(tallest[building] * 2, near / 3)   # level 19: k = 2
        self.assertLess(tallest[tower], near)              # level 18: k = 1
        self.assertEqual(tiles.height_units(9, 0), 2)
        self.assertEqual(tiles.height_units(10, 0), 3)     # 2.5 rounds up
        self.assertEqual(tiles.height_units(1, 0), 1)      # never flat

    def test_surfaces_meet_on_tile_edges(self):
        checked = 0
        for row in (0, 1):
            side = grid.map_row_side(row)
            by_pos = {}
            for key, layers, _ in tiles.build_row(self.city, row).values():
                by_pos[(key["bound"][0], key["bound"][3])] = dict(dict(layers).get(7, []))
            for (x, y), sets in by_pos.items():
                for axis, nxt in ((0, (x + side, y)), (1, (x, y + side))):
                    other = by_pos.get(nxt)
                    if other is None:
                        continue
                    for style in set(sets) | set(other):
                        mine = sorted(p[1 - axis] for o in sets.get(style, [])
                                      for p in o["points"] if p[axis] == 1024)
                        theirs = sorted(p[1 - axis] for o in other.get(style, [])
                                        for p in o["points"] if p[axis] == 0)
                        self.assertEqual(mine, theirs, (row, x, y, axis, style))
                        checked += len(mine)
        self.assertGreater(checked, 100)

    def test_same_seed_same_bytes(self):
        with tempfile.TemporaryDirectory() as other:
            mapgen.generate(7, other)
            for t in self.doc["tiles"][::17]:
                name = os.path.join("tiles", t["cid"] + ".bin")
                with open(os.path.join(self.out, name), "rb") as a, \
                        open(os.path.join(other, name), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_city_content(self):
        names = [p["name"] for p in self.city["places"]] + [r["name"] for r in self.city["roads"]]
        for n in names:
            n.encode("gbk")
        lengths = {len(n) for n in names}
        self.assertTrue({22, 23}.issubset(lengths) and max(lengths) > 23)
        nib = [p["nibbles"] for p in self.city["places"]]
        self.assertTrue(any(v & 0x88 == 0x88 for v in nib))
        self.assertTrue(any(v & 0x88 == 0x08 for v in nib))
        self.assertTrue(any(v & 0x88 == 0x80 for v in nib))
        self.assertEqual({r["class"] for r in self.city["roads"]},
                         {"expressway", "arterial", "street"})

    def test_bus_lines_and_shortest_paths_keep_to_the_roads(self):
        import roadgraph
        roads = self.city["roads"]

        def on_a_road(p, classes=None):
            return any(roadgraph.project(p, a, b)[1] < 1.5 for r in roads if not classes or r["class"] in classes
                       for a, b in zip(r["points"], r["points"][1:]))

        lines = self.city["bus_lines"]
        self.assertGreaterEqual(len(lines), 4)
        self.assertEqual(len({l["name"] for l in lines}), len(lines))
        for line in lines:
            self.assertGreaterEqual(len(line["stops"]), 2)
            self.assertEqual(len({s["name"] for s in line["stops"]}), len(line["stops"]), line["name"])
            self.assertTrue(all(len(s["name"].encode("gbk")) < 32 for s in line["stops"]))
            for p in line["points"] + [s["point"] for s in line["stops"]]:
                self.assertTrue(on_a_road(p, ("arterial", "street")), (line["name"], p))
        # A path across the city: runs of one road each, joined end to start, every point on its road.
        graph = roadgraph.RoadGraph(roads)
        places = {p["name"]: p for p in self.city["places"]}
        runs = graph.shortest(places[lines[0]["from"]]["point"], places[lines[0]["to"]]["point"])
        self.assertTrue(runs)
        for (road, pts), nxt in zip(runs, runs[1:] + [None]):
            line = roads[road]["points"]
            for p in pts:
                self.assertTrue(any(roadgraph.project(p, a, b)[1] < 1.5 for a, b in zip(line, line[1:])))
            if nxt:
                self.assertEqual(tuple(pts[-1]), tuple(nxt[1][0]))
                self.assertNotEqual(road, nxt[0])
        straight = math.hypot(*[a - b for a, b in zip(places[lines[0]["from"]]["point"],
                                                       places[lines[0]["to"]]["point"])])
        self.assertLess(sum(roadgraph.length(pts) for _, pts in runs), 1.6 * straight)

    def test_merged_labels_equal_the_roads(self):
        b = self.city["bound"]
        part = [b[0] + 2500, b[3] + 10000, b[0] + 11000, b[3] + 2600]
        for level, rect in ((13, b), (15, b), (14, b), (16, part), (19, part)):
            keyed = []
            for k in grid.query("map", level, rect):
                with open(os.path.join(self.out, "tiles", grid.map_cid(k) + ".bin"), "rb") as f:
                    keyed.append((k, reader.read(f.read())))
            got = labels.canonical(labels.merge(keyed))
            self.assertEqual(got, labels.canonical(labels.from_city(self.city, level, rect)))
            self.assertTrue(got)
            if level >= 16:
                self.assertGreater(max(l["parts"] for l in got), 3)
        # At the data level of row 1 a whole-city view gives every named road
        # of the row exactly once, with every junction written once.
        keyed = []
        for k in grid.query("map", 15, b):
            with open(os.path.join(self.out, "tiles", grid.map_cid(k) + ".bin"), "rb") as f:
                keyed.append((k, reader.read(f.read())))
        got = labels.merge(keyed)
        shown = [r for r in self.city["roads"] if r["label_level"] <= 15]
        self.assertEqual(sorted(l["name"] for l in got), sorted(r["name"][:23] for r in shown))
        for l in got:
            road = next(r for r in shown if r["name"][:23] == l["name"])
            snapped = []
            for x, y in road["points"]:
                gx, gy = tiles.snap(x, y, 8)
                p = [grid.WORLD[0] + 8 * gx, grid.WORLD[3] + 8 * gy, 0]
                if snapped[-3:] != p:
                    snapped.extend(p)
            pts = l["points"]
            # Clipping adds the edge crossings; every road vertex is there in order.
            it = iter(range(0, len(pts), 3))
            for j in range(0, len(snapped), 3):
                self.assertTrue(any(pts[i:i + 3] == snapped[j:j + 3] for i in it), road["name"])
            triples = [tuple(pts[i:i + 3]) for i in range(0, len(pts), 3)]
            self.assertTrue(all(a != b for a, b in zip(triples, triples[1:])))


def _record(layers_raw):
    """A record from (kind, [(style, [object bytes])]) with a plain table."""
    head = bytearray([len(layers_raw)])
    for kind, sets in layers_raw:
        head += struct.pack("<Hb", len(sets), kind)
    pos = len(head) + 8 * sum(len(s) for _, s in layers_raw)
    table, bodies = bytearray(), bytearray()
    for _, sets in layers_raw:
        for style, objs in sets:
            body = struct.pack("<H", len(objs)) + b"".join(struct.pack("<H", len(o)) for o in objs) \
                + b"".join(objs)
            table += struct.pack("<II", style, pos)
            bodies += body
            pos += len(body)
    return bytes(head + table + bodies)


def _label(name_units, n, parts=b""):
    return struct.pack("<BHb", 0x80, 5, n) + name_units + parts


NAME = lambda k: "路" * k  # noqa: E731


class ReaderRules(unittest.TestCase):
    def test_size_nibble_and_failure_table(self):
        line9 = struct.pack("<B4H", 0x80, 1, 2, 3, 4)
        pt = lambda name, nib=0x88: struct.pack("<BiiIIHB", 0x80, 10, 20, 2, 1, 5, nib) + name  # noqa
        png_ok = png.write(2, 1, bytes(8))
        png_big = png.write(2049, 1, bytes(2049 * 4))
        img = lambda blob: struct.pack("<BHHI", 0x80, 1, 2, (len(blob) << 4) | 1) + blob  # noqa
        cases = [
            ("empty tile", b"\x00", True),
            ("layer kind 6", bytes([1]) + struct.pack("<Hb", 0, 6), False),
            ("heads past the record", bytes([2]) + struct.pack("<Hb", 0, 4), False),
            ("count with top bit is no sets", bytes([1]) + struct.pack("<Hb", 0x8001, 4), True),
            ("set table past the record", bytes([1]) + struct.pack("<Hb", 1, 4) + b"\0" * 7, False),
            ("line of 9 bytes", _record([(4, [(1, [line9])])]), True),
            ("line of 6 bytes", _record([(4, [(1, [line9[:6]])])]), False),
            ("empty set body", _record([(4, [(1, [])])]), True),
            ("set body longer than objects", _record([(4, [(1, [line9])])]) + b"\0", False),
            ("point label of 19 bytes", _record([(3, [(1, [pt(b"")[:19]])])]), False),
            ("point label name 46 bytes", _record([(3, [(1, [pt(NAME(23).encode("utf-16-le"))])])]),
             True),
            ("building", _record([(8, [(1, [struct.pack("<HB2H", 33, 0x80, 5, 6)])])]), True),
            ("building of 2 bytes", _record([(8, [(1, [b"\x01\x00"])])]), False),
            ("image", _record([(9, [(1, [img(png_ok)])])]), True),
            ("image over 2048 a side", _record([(9, [(1, [img(png_big)])])]), False),
            ("image not a PNG", _record([(9, [(1, [img(b"\x89PNG" + b"\0" * 30)])])]), False),
            ("image length past object", _record([(9, [(1, [img(png_ok)[:-1]])])]), False),
            ("road name length negative", _record([(5, [(1, [_label(b"", 1)])])]), False),
            ("road part count negative", _record([(5, [(1, [_label(b"ab", -1)])])]), False),
        ]
        for what, data, ok in cases:
            with self.subTest(what):
                self.assertEqual(reader.read(data)["ok"], 1 if ok else 0, reader.read(data))
        d = reader.read(cases[3][1])
        self.assertEqual(d["layers"], [{"kind": 4, "count": 0, "sets": []}])
        self.assertEqual(reader.read(cases[5][1])["layers"][0]["sets"][0]["objects"][0]["points"],
                         [1, 2, 3, 4])
        b = reader.read(cases[11][1])["layers"][0]["sets"][0]["objects"][0]
        self.assertEqual((b["height"], b["mask"], b["points"]), (33, 0x80, [5, 6]))
        im = reader.read(cases[13][1])["layers"][0]["sets"][0]["objects"][0]
        self.assertEqual((im["width"], im["height"], im["bpp"], im["size"]), (2, 1, 32, 8))

    def test_point_label_names_and_screens(self):
        for units, size, kept in ((23, 66, 22), (22, 64, 22), (30, 80, 22), (1, 22, 1)):
            name = NAME(units).encode("utf-16-le")
            o = struct.pack("<BiiIIHB", 0x80, 1, 2, 3, 4, 5, 0x9B) + name
            d = reader.read(_record([(3, [(7, [o])])]))
            got = d["layers"][0]["sets"][0]["objects"][0]
            self.assertEqual((len(o), got["name"]), (size, NAME(kept)))
            self.assertEqual((got["cls1"], got["cls2"], got["uid_a"], got["uid_b"]), (3, 1, 4, 3))
        # 45 name bytes: the odd byte stays as the low byte of the 23rd unit.
        o = struct.pack("<BiiIIHB", 0x80, 1, 2, 3, 4, 5, 0x08) + NAME(22).encode("utf-16-le") + b"A"
        d = reader.read(_record([(3, [(7, [o])])]), screen=0)
        self.assertEqual(d["layers"][0]["sets"][0]["objects"][0]["name"], NAME(22) + "A")
        self.assertEqual(len(reader.read(_record([(3, [(7, [o])])]), screen=1)
                             ["layers"][0]["sets"][0]["objects"]), 1)
        self.assertEqual(reader.read(_record([(3, [(7, [o])])]), screen=2)
                         ["layers"][0]["sets"][0]["objects"], [])

    def test_road_name_parts(self):
        line = struct.pack("<B4H", 0x40, 1, 2, 3, 4)
        base = _record([(4, [(1, [line])]), (5, [(1, [])])])
        line_off = base.index(line)

        def with_label(off, ln, name=NAME(24).encode("utf-16-le")):
            return _record([(4, [(1, [line])]),
                            (5, [(1, [_label(name, 1, struct.pack("<IH", off, ln))])])])
        good = reader.read(with_label(line_off, 9))
        lab = good["layers"][1]["sets"][0]["objects"][0]
        self.assertEqual((lab["name"], lab["parts"]), (NAME(23), [{"mask": 0x40, "points": [1, 2, 3, 4]}]))
        end = len(with_label(0, 0))
        for off, ln in ((line_off, 8), (0xFFFFFFFF, 9), (end - 8, 9), (line_off, 0)):
            with self.subTest(off=off, ln=ln):
                d = reader.read(with_label(off, ln))
                self.assertEqual(d["ok"], 1)
                self.assertEqual(d["layers"][1]["sets"][0]["objects"], [{"released": 1}])

    def test_thinned_copy_for_a_level(self):
        line = struct.pack("<B6H", 0xC0, 0, 0, 50, 3, 100, 0)
        d = reader.read(_record([(4, [(1, [line])])]))
        pts = lambda dd: [o["points"] for o in dd["layers"][0]["sets"][0]["objects"]]  # noqa
        self.assertEqual(pts(reader.rare(d, 16, 18, 16)), [[0, 0, 100, 0]])      # t 4, 16 > 9
        self.assertEqual(pts(reader.rare(d, 16, 18, 17)), [[0, 0, 50, 3, 100, 0]])  # t 2, 4 < 9
        self.assertEqual(pts(reader.rare(d, 16, 18, 18)), [])                    # bit 5 not set

    def test_set_body_before_its_offset_fails(self):
        line9 = struct.pack("<B4H", 0x80, 1, 2, 3, 4)
        data = bytearray(_record([(4, [(1, [line9]), (2, [line9])])]))
        off0 = struct.unpack_from("<I", data, 1 + 3 + 4)[0]
        struct.pack_into("<I", data, 1 + 3 + 8 + 4, off0 - 1)   # second set starts before the first
        self.assertEqual(reader.read(bytes(data))["ok"], 0)


class Grid(unittest.TestCase):
    def test_worked_examples(self):
        k = grid.query("map", 17, [0, 1024, 1024, 0])
        self.assertEqual(len(k), 1)
        self.assertEqual((k[0]["row"], k[0]["bset"], k[0]["block"], k[0]["bound"]),
                         (0, 8256, 0, [0, 1024, 1024, 0]))
        self.assertEqual([(x["col"], x["line"]) for x in grid.query("dom", 19, [-128, 128, 128, -128])],
                         [(-1, -1), (0, -1), (-1, 0), (0, 0)])
        self.assertEqual(len(grid.query("map", 16, [0, 11 * 1024, 11 * 1024, 0])), 102)
        self.assertEqual(grid.query("map", 16, [0, 1024, 1024, 0], 3), [])
        self.assertEqual([(x["row"], x["req_level"], x["view_level"])
                          for x in grid.query("map", 16, [0, 1024, 1024, 0], 2)], [(2, 12, 16)])
        for lvl, up in ((21, 0), (2, 0), (3, 1)):
            self.assertEqual(grid.query("map", lvl, [0, 1024, 1024, 0], up), [])
        self.assertEqual(grid.query("map", 16, [1 << 25, 10, (1 << 25) + 10, 0]), [])
        key = grid.empty_key()
        key.update(cls=1, row=0)
        self.assertEqual(grid.map_cid(key), "1" + "0" * 12)
        key.update(row=7, bset=12, block=3, parcel=5, entity=0, req_level=9)
        self.assertEqual((grid.map_cid(key), grid.map_rid(key)), ("1070012030500", "1090012030500"))


def _exact_dp(pts, tol):
    """Reference thinning in exact rationals (recursive; short lines only)."""
    keep = [True] * len(pts)

    def d2(p, a, b):
        L = (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2
        if L == 0:
            return (p[0] - a[0]) ** 2 + (p[1] - a[1]) ** 2
        t = Fraction((p[0] - a[0]) * (b[0] - a[0]) + (p[1] - a[1]) * (b[1] - a[1]), L)
        if t > 1 or t < 0:
            return min((p[0] - a[0]) ** 2 + (p[1] - a[1]) ** 2, (p[0] - b[0]) ** 2 + (p[1] - b[1]) ** 2)
        c = (b[1] - a[1]) * (p[0] - a[0]) - (b[0] - a[0]) * (p[1] - a[1])
        return Fraction(c * c, L)

    def rec(f, l):
        if l - f < 2:
            return
        best, idx = -1, f
        for i in range(f + 1, l):
            d = int(d2(pts[i], pts[f], pts[l]))
            if d > best:
                best, idx = d, i
        if best < tol:
            for i in range(f + 1, l):
                keep[i] = False
        else:
            rec(f, idx)
            rec(idx, l)
    rec(0, len(pts) - 1)
    return [p for p, k in zip(pts, keep) if k]


class Clipping(unittest.TestCase):
    def test_long_polygon_edges_meet_on_every_tile_edge(self):
        import random
        rng = random.Random(11)
        for _ in range(60):
            ring = [(rng.randint(-500, 5000), rng.randint(-500, 5000)) for _ in range(6)]
            cut = {(tx, ty): geom.clip_polygon(ring, tx * 1000, ty * 1000, tx * 1000 + 1000,
                                               ty * 1000 + 1000)
                   for tx in range(-1, 6) for ty in range(-1, 6)}
            for (tx, ty), mine in cut.items():
                for axis, nxt in ((0, (tx + 1, ty)), (1, (tx, ty + 1))):
                    if nxt not in cut:
                        continue
                    e = (tx, ty)[axis] * 1000 + 1000
                    # Crossings only: corners and vertices lying on the edge
                    # may belong to one side alone.
                    side = lambda pts: sorted({p[1 - axis] for p in pts if p[axis] == e  # noqa
                                               and p[1 - axis] % 1000 and p not in ring})
                    self.assertEqual(side(mine), side(cut[nxt]), (ring, tx, ty, axis))


class Thinning(unittest.TestCase):
    def test_rules(self):
        self.assertEqual(geom.douglas_peucker([0, 0, 5, 0, 10, 0], 3, 12, 1, 16), (1, 2, 8, [0, 0, 10, 0]))
        self.assertEqual(geom.douglas_peucker([0, 0, 5, 0], 2, 8, 1, 16)[0], 0)
        self.assertEqual(geom.douglas_peucker([0, 0, 5, 0, 10, 0], 3, 12, 0, 16)[0], 0)
        self.assertEqual(geom.douglas_peucker([0, 0, 5, 0, 10, 0], 3, 13, 1, 16)[0], 0)
        self.assertEqual(geom.douglas_peucker([0, 0, 9, 5, 0, 7, 10, 0, 8], 3, 36, 1, 32),
                         (1, 2, 24, [0, 0, 9, 10, 0, 8]))

    def test_large_coordinates_and_long_lines(self):
        import random
        rng = random.Random(3)
        x, y = (1 << 25) - 40000, (1 << 25) - 40000
        pts = []
        for _ in range(400):
            x += rng.randint(-30000, 60000)
            y += rng.randint(-30000, 60000)
            pts.append((x, y))
        flat = [v for p in pts for v in p]
        for tol in (1, 16, 1 << 20):
            ok, n, ln, out = geom.douglas_peucker(flat, len(pts), 8 * len(pts), tol, 32)
            self.assertEqual([tuple(out[i:i + 2]) for i in range(0, len(out), 2)], _exact_dp(pts, tol))
        n = 65535
        flat = []
        x = y = (1 << 25) - 2 * n
        for i in range(n):
            x += rng.randint(0, 2)
            y += rng.randint(-1, 1)
            flat += [x, y, 0]
        ok, cnt, ln, out = geom.douglas_peucker(flat, n, 12 * n, 4, 32)
        self.assertEqual((ok, ln), (1, 12 * cnt))
        self.assertEqual((out[:3], out[-3:]), (flat[:3], flat[-3:]))


class PngAndRecords(unittest.TestCase):
    def _png(self, w, h, depth, ctype, rows, extra=b"", interlace=0):
        def chunk(k, d):
            return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d))
        raw = b"".join(b"\0" + r for r in rows)
        return (png.SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0,
                                                           interlace))
                + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

    def test_png_forms(self):
        px = bytes(range(48))
        self.assertEqual(png.read(png.write(4, 3, px, alpha=True)), (4, 3, 32, px))
        self.assertEqual(png.read(png.write(4, 4, px, alpha=False)), (4, 4, 24, px))

        def chunk(k, d):
            return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d))
        pal = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9]))
        trns = chunk(b"tRNS", bytes([255, 128]))
        # 2-bit palette row of indices 0, 1, 2, 3 with transparency.
        d = self._png(4, 1, 2, 3, [bytes([0b00011011])], pal + trns)
        self.assertEqual(png.read(d), (4, 1, 32, bytes([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255,
                                                         9, 9, 9, 255])))
        # 16-bit grey: high bytes only, expanded to RGB.
        d = self._png(2, 1, 16, 0, [bytes([0x12, 0x34, 0xAB, 0xCD])])
        self.assertEqual(png.read(d), (2, 1, 24, bytes([0x12] * 3 + [0xAB] * 3)))
        # 1-bit grey scaled to 0/255.
        d = self._png(3, 1, 1, 0, [bytes([0b10100000])])
        self.assertEqual(png.read(d)[3], bytes([255] * 3 + [0] * 3 + [255] * 3))
        bad = bytearray(png.write(2, 2, bytes(16)))
        bad[-20] ^= 1
        with self.assertRaises(png.PngError):
            png.read(bytes(bad))

    def test_interlaced_png(self):
        w, h = 5, 5
        pix = bytes((x * 40 + y) & 0xFF for y in range(h) for x in range(w) for _ in range(3))
        raw = b""
        for x0, y0, dx, dy in png._ADAM7:
            for y in range(y0, h, dy):
                row = b"".join(pix[(y * w + x) * 3:(y * w + x) * 3 + 3] for x in range(x0, w, dx))
                if row:
                    raw += b"\0" + row

        def chunk(k, d):
            return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d))
        data = (png.SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 1))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        self.assertEqual(png.read(data), (w, h, 24, pix))

    def test_records_and_packages(self):
        ent = entity.write_entity([(4, [(103, [{"mask": 0x80, "points": [(1, 2)] * 40}])])])
        for pack in (True, False):
            rec = records.make_record(ent, 5, pack)
            self.assertEqual(records.open_record(rec), (5, ent))
        rec = bytearray(records.make_record(ent, 5, True))
        struct.pack_into("<I", rec, 12, len(ent))         # packed not below raw
        with self.assertRaises(records.RecordError):
            records.open_record(bytes(rec))
        self.assertEqual(records.open_record(records.EMPTY_TILE), (None, b""))
        pkg = records.make_package([b"abc", records.TILE_EMPTY, records.TILE_UNCHANGED, b"de"])
        self.assertEqual(records.read_package(pkg),
                         [(3, b"abc"), (-1, None), (-2, None), (2, b"de")])


class SatelliteAndTraffic(unittest.TestCase):
    def test_satellite_package_table(self):
        pkg = satellite.make_package([b"abcd", satellite.NO_IMAGERY, satellite.EMPTY, b"xy"])
        area, n = struct.unpack_from("<II", pkg, 0)
        self.assertEqual((area, n), (8 + 8 * 4, 4))
        table = [struct.unpack_from("<ii", pkg, 8 + 8 * i) for i in range(4)]
        self.assertEqual(table, [(0, 4), (-1, 0), (-1, -1), (4, 2)])
        self.assertEqual(pkg[area:], b"abcdxy")

    def test_traffic_states_records_and_package(self):
        self.assertEqual(traffic.pack_states([3, 0, 1, 2], 2), b"\xc6")
        self.assertEqual(traffic.pack_states([5, 10], 4), b"\x5a")
        pieces = [(16, [(1, 2), (3, 4)]), (32, [(5, 6), (7, 8), (9, 10)])]
        full = traffic.make_record((0, 0, 100, 100), pieces, [1, 2], 4, 7, 9)
        head = struct.unpack_from("<HHHIIiiiiHII", full, 0)
        self.assertEqual(head[0], 7)
        self.assertEqual(head[2], 4)
        self.assertEqual(head[9:], (2, 1, len(full) - 41))
        states = traffic.make_record((0, 0, 100, 100), pieces, [1, 2], 4, 7, 10, with_shape=False)
        self.assertEqual(struct.unpack_from("<II", states, 32), (1, 0xFFFFFFFF))
        self.assertEqual(len(states), 41)
        pkg = traffic.make_package([full, states], 3)
        self.assertEqual(pkg[:5], b"ZORQA")
        self.assertEqual(struct.unpack_from("<Hhh", pkg, 32), (10, 3, 2))
        first, second = struct.unpack_from("<II", pkg, 38)
        self.assertEqual((first, second), (46, 46 + len(full)))
        self.assertEqual(pkg[second:], states)

    def test_pieces_are_runs_inside_the_tile(self):
        roads = [{"feature": 102, "points": [[5, 5], [20, 5], [200, 5], [30, 6], [40, 7]]},
                 {"feature": 3, "points": [[1, 1], [2, 2]]}]  # a feature the traffic style has no class for
        self.assertEqual(traffic.pieces_of(roads, (0, 100, 100, 0)),
                         [(620, [(5, 5), (20, 5)]), (620, [(30, 6), (40, 7)])])

    def test_every_traffic_value_and_event_has_its_style_record(self):
        # What the engine looks up: base plus state for every state the tiles carry, and the
        # events' styles among the point icons.
        levels = styles.table(styles.STYLE_TRAFFIC, 0)
        for bits in (2, 4):
            for step in range(20):
                for state in traffic.states_of(8, bits, step):
                    for base in traffic.ROAD_BASE.values():
                        if state:
                            self.assertIn(base + state, levels[16], (bits, step, state))
                        else:
                            self.assertNotIn(base, levels[16])
        doc = json.loads(traffic.event_answer(132, (0, 1000, 1000, 0), 5000, None))
        for e in doc["content"]:
            self.assertEqual(levels[16][e["style"]][0][0], 0, e["style"])

    def test_event_answers(self):
        doc = json.loads(traffic.event_answer(132, (0, 1000, 1000, 0), 5000, None))
        self.assertEqual((doc["result"], doc["time"], doc["city_code"], doc["Interval"]), ("0", 5000, "132", "4"))
        self.assertEqual(len(doc["content"]), 3)
        self.assertEqual(json.loads(traffic.event_answer(132, (0, 1, 1, 0), 5000, "5000")), {"result": "1"})


if __name__ == "__main__":
    unittest.main()
