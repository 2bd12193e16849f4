"""The synthetic demo city, made from a seed in map units.

A 16384-unit square whose south-west corner is (12566528, 3244032): an
expressway ring in four named quarters with one spur, a grid of arterials that
cross the whole city, local streets between them, a river across it, lakes,
parks, two campuses, buildings with heights, ranked places of interest with
addresses, district and city names, and one emblem image on the central square.

Everything is integer map units.  Road vertices keep 16 units away from the
1024-unit tile lines, so no road runs along a tile edge at any row; every
other crossing of a tile edge is a proper crossing that clipping splits
identically on both sides.  The same seed gives the same city.
"""

import math
import random

import features
import png

X0, Y0, SIDE = 12566528, 3244032, 16384
DATA_VERSION = 1
CITY_NAME = "云湖市"

DISTRICTS = ["湖滨区", "望城区", "岳麓区", "星河区"]

_SURNAMES = list("东西南北中长青白金银玉春秋明光华新兴安平和顺德福寿康宁泰")
_WORDS = ["人民", "解放", "建设", "五一", "芙蓉", "韶山", "劳动", "雨花", "枫林", "桐梓",
          "清水", "荷花", "桂花", "杏林", "梅溪", "松涛", "竹园", "兰亭", "书院", "文昌",
          "晓园", "望月", "听涛", "观澜", "迎宾", "朝阳", "紫荆", "银杏", "石门", "湘春"]

# Names longer than a name field holds, and the lengths around its limit
# (22 units survive in a place name, 23 fit a road name without terminator).
LONG_ROAD_NAMES = [
    "云湖高新技术产业开发区科技创新大道东延伸线",            # 21
    "云湖高新技术产业开发区科技创新大道东延伸段北线",        # 23
    "云湖经济技术开发区先进制造业产业园区中央景观大道",      # 24
]
LONG_PLACE_NAMES = [
    "云湖市第一人民医院住院部东楼心血管内科病区",            # 21
    "云湖市第一人民医院住院部东楼心血管内科病区二",          # 22
    "云湖市高新技术产业开发区管理委员会政务服务中心",        # 23
    "云湖师范大学附属实验中学高中部国际交流中心报告厅",      # 24
    "云湖市星河区人民政府公共资源交易中心综合服务大厅北门",  # 26
]


def _nudge(v):
    """Keep a road coordinate 16 units away from every 1024-unit line."""
    r = v % 1024
    if r < 16:
        return v + (16 - r)
    if r > 1008:
        return v - (r - 1008)
    return v


def _road_point(u, v):
    return (X0 + _nudge(int(round(u))), Y0 + _nudge(int(round(v))))


def _ring(cx, cy, rx, ry, n, rng, jitter=0.0, phase=0.0):
    pts = []
    for i in range(n):
        a = phase + 2 * math.pi * i / n
        k = 1.0 + (rng.uniform(-jitter, jitter) if jitter else 0.0)
        pts.append((X0 + int(round(cx + rx * k * math.cos(a))),
                    Y0 + int(round(cy + ry * k * math.sin(a)))))
    return pts


def _seg_dist2(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / L))
    qx, qy = ax + t * dx, ay + t * dy
    return (px - qx) ** 2 + (py - qy) ** 2


def _in_ring(px, py, ring):
    inside = False
    n = len(ring)
    for i in range(n):
        x1, y1 = ring[i]
        x2, y2 = ring[(i + 1) % n]
        if (y1 > py) != (y2 > py):
            if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
    return inside


class _Buckets:
    """Road segments by 128-unit cell, for clearance checks near them."""

    CELL = 128
    PAD = 96

    def __init__(self):
        self.cells = {}

    def add(self, a, b, half):
        c, pad = self.CELL, self.PAD + half
        x0, x1 = sorted((a[0], b[0]))
        y0, y1 = sorted((a[1], b[1]))
        item = (a[0], a[1], b[0] - a[0], b[1] - a[1], half)
        for cx in range(int(x0 - pad) // c, int(x1 + pad) // c + 1):
            for cy in range(int(y0 - pad) // c, int(y1 + pad) // c + 1):
                self.cells.setdefault((cx, cy), []).append(item)

    def clear_of(self, x, y, margin):
        """No road within margin of (x, y) (margins up to PAD are exact)."""
        for ax, ay, dx, dy, half in self.cells.get((int(x) // self.CELL, int(y) // self.CELL), ()):
            L = dx * dx + dy * dy
            t = ((x - ax) * dx + (y - ay) * dy) / L if L else 0.0
            t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
            ex, ey = x - ax - t * dx, y - ay - t * dy
            lim = half + margin
            if ex * ex + ey * ey < lim * lim:
                return False
        return True


def _emblem_png():
    """64 x 64 RGBA emblem: a blue disc with a white ring and a gold star."""
    w = h = 64
    px = bytearray()
    star = []
    for i in range(10):
        a = math.pi / 2 + i * math.pi / 5
        r = 18 if i % 2 == 0 else 7.5
        star.append((32 + r * math.cos(a), 32 - r * math.sin(a)))
    for y in range(h):
        for x in range(w):
            dx, dy = x + 0.5 - 32, y + 0.5 - 32
            d = math.hypot(dx, dy)
            if d > 31:
                px += bytes((0, 0, 0, 0))
            elif d > 27:
                px += bytes((255, 255, 255, 255))
            elif _in_ring(x + 0.5, y + 0.5, star):
                px += bytes((250, 200, 40, 255))
            else:
                px += bytes((30, 90, 170, 255))
    return w, h, png.write(w, h, bytes(px), alpha=True)


def build(seed):
    """The city of a seed as a dict of plain values (map units)."""
    rng = random.Random(seed)
    used_names = set()

    def road_name(suffix):
        for _ in range(1000):
            n = rng.choice(_WORDS) + rng.choice(_SURNAMES) + suffix
            if n not in used_names:
                used_names.add(n)
                return n
        raise RuntimeError("names exhausted")

    roads = []
    buckets = _Buckets()

    def add_road(name, cls, pts):
        feat, width = features.ROAD_CLASSES[cls]
        dedup = []
        for p in pts:
            if not dedup or dedup[-1] != p:
                dedup.append(p)
        r = {"id": len(roads) + 1, "name": name, "class": cls, "feature": feat.id,
             "width": width, "min_level": feat.min_level, "label_level": feat.label_level,
             "points": [list(p) for p in dedup]}
        roads.append(r)
        for a, b in zip(dedup, dedup[1:]):
            buckets.add(a, b, width / 2)
        return r

    # Expressway ring in four quarters (names differ, so their ends never join)
    # and a spur to the north-east corner.
    cx, cy = 8192 + rng.randint(-300, 300), 8192 + rng.randint(-300, 300)
    rx, ry = 5600 + rng.randint(-200, 200), 5300 + rng.randint(-200, 200)
    ring = []
    n = 64
    for i in range(n + 1):
        a = 2 * math.pi * i / n + math.pi / 4
        ring.append(_road_point(cx + rx * math.cos(a), cy + ry * math.sin(a)))
    quarters = [("环城北路高架", 0), ("环城西路高架", 16), ("环城南路高架", 32), ("环城东路高架", 48)]
    for name, s in quarters:
        used_names.add(name)
        add_road(name, "expressway", ring[s:s + 17])
    spur = []
    for i in range(12):
        t = i / 11
        u = cx + rx * math.cos(math.pi / 4) + t * (15900 - (cx + rx * math.cos(math.pi / 4)))
        v = cy + ry * math.sin(math.pi / 4) + t * (15900 - (cy + ry * math.sin(math.pi / 4)))
        spur.append(_road_point(u + 120 * math.sin(t * 5), v - 120 * math.sin(t * 5)))
    spur[0] = ring[0]
    used_names.add("机场高速")
    add_road("机场高速", "expressway", spur)

    # Arterials: gently bending lines across the whole city, as functions of
    # the coordinate they run along so that streets can end on them.
    long_names = list(LONG_ROAD_NAMES)
    ns_funcs, ew_funcs = [], []
    for i, x in enumerate([1700, 4300, 7000, 9700, 12400, 14800]):
        x += rng.randint(-150, 150)
        amp, ph = rng.randint(60, 220), rng.uniform(0, 6.28)
        f = (lambda x, amp, ph: lambda v: x + amp * math.sin(ph + v / 2500.0))(x, amp, ph)
        pts = [_road_point(f(v), v) for v in list(range(300, 16100, 450)) + [16100]]
        name = long_names.pop(0) if i in (1, 3, 4) and long_names else road_name("大道")
        used_names.add(name)
        add_road(name, "arterial", pts)
        ns_funcs.append(f)
    for i, y in enumerate([1500, 3900, 6600, 9300, 11900, 14600]):
        y += rng.randint(-150, 150)
        amp, ph = rng.randint(60, 220), rng.uniform(0, 6.28)
        f = (lambda y, amp, ph: lambda u: y + amp * math.sin(ph + u / 2700.0))(y, amp, ph)
        pts = [_road_point(u, f(u)) for u in list(range(300, 16100, 450)) + [16100]]
        add_road(road_name("路"), "arterial", pts)
        ew_funcs.append(f)

    areas = []

    def add_area(kind, name, pts):
        f = features.feature(kind)
        a = {"id": len(areas) + 1, "kind": kind, "feature": f.id, "name": name,
             "min_level": f.min_level, "points": [list(p) for p in pts]}
        areas.append(a)
        return a

    add_area("urban", CITY_NAME, _ring(8192, 8192, 7400, 7200, 40, rng, 0.05))

    # River: a band across the city from west to east.
    base = 5200 + rng.randint(-300, 300)
    amp, ph = rng.randint(500, 900), rng.uniform(0, 6.28)
    centre = [(u, base + amp * math.sin(ph + u / 3000.0))
              for u in list(range(0, 16384, 400)) + [16384]]
    upper, lower = [], []
    for u, v in centre:
        w = 170 + 40 * math.sin(u / 1700.0)
        upper.append((X0 + int(round(u)), Y0 + int(round(v + w))))
        lower.append((X0 + int(round(u)), Y0 + int(round(v - w))))
    river = add_area("water", "云湖江", lower + upper[::-1])
    river_ring = [tuple(p) for p in river["points"]]

    parks = []
    park_names = ["月湖公园", "烈士公园", "桃花岭森林公园", "洋湖湿地公园"]
    for k, (pu, pv) in enumerate([(4000, 10600), (11200, 12400), (12800, 3000), (2600, 2400)]):
        r = rng.randint(600, 900)
        ring_pts = _ring(pu, pv, r, r * 0.8, 14, rng, 0.12)
        parks.append(add_area("park", park_names[k], ring_pts))
    lakes = []
    lake_names = ["月亮湖", "年嘉湖", "梅溪湖"]
    for k, (lu, lv, r) in enumerate([(4000, 10600, 330), (8900, 8500, 420), (13900, 7600, 520)]):
        lakes.append(add_area("water", lake_names[k], _ring(lu, lv, r, r * 0.75, 24, rng, 0.06)))
    campuses = []
    for k, (name, cu, cv) in enumerate([("云湖大学", 6100, 13100), ("湘雅医学院", 10300, 2300)]):
        ring_pts = [(X0 + cu - 420, Y0 + cv - 300), (X0 + cu + 420, Y0 + cv - 300),
                    (X0 + cu + 420, Y0 + cv + 300), (X0 + cu - 420, Y0 + cv + 300)]
        campuses.append(add_area("campus", name, ring_pts))

    green = [[tuple(p) for p in a["points"]] for a in parks + lakes + campuses]
    # Streets: in every block between arterials (or the city's margin), links
    # from one side of the block to the other, a few of them bent.
    west = [lambda v: 300.0] + ns_funcs + [lambda v: 16100.0]
    south = [lambda u: 300.0] + ew_funcs + [lambda u: 16100.0]
    for i in range(len(west) - 1):
        for j in range(len(south) - 1):
            um0, um1 = west[i](8192), west[i + 1](8192)
            vm0, vm1 = south[j](8192), south[j + 1](8192)
            n_ns = max(1, int((um1 - um0) // 1100))
            n_ew = max(1, int((vm1 - vm0) // 1100))
            for k in range(n_ns):
                u = um0 + (um1 - um0) * (k + 1) / (n_ns + 1) + rng.randint(-120, 120)
                v0, v1 = south[j](u), south[j + 1](u)
                steps = max(2, int((v1 - v0) // 320))
                bend = rng.choice((0, 0, rng.randint(-90, 90)))
                pts = [_road_point(u + bend * math.sin(math.pi * t / steps), v0 + (v1 - v0) * t / steps)
                       for t in range(steps + 1)]
                if not any(_in_ring(p[0], p[1], r) for p in pts for r in green):
                    add_road(road_name("街" if rng.random() < 0.6 else "巷"), "street", pts)
            for k in range(n_ew):
                v = vm0 + (vm1 - vm0) * (k + 1) / (n_ew + 1) + rng.randint(-120, 120)
                u0, u1 = west[i](v), west[i + 1](v)
                steps = max(2, int((u1 - u0) // 320))
                bend = rng.choice((0, 0, rng.randint(-90, 90)))
                pts = [_road_point(u0 + (u1 - u0) * t / steps, v + bend * math.sin(math.pi * t / steps))
                       for t in range(steps + 1)]
                if not any(_in_ring(p[0], p[1], r) for p in pts for r in green):
                    add_road(road_name("街" if rng.random() < 0.5 else "路"), "street", pts)

    blocked = [river_ring] + [[tuple(p) for p in a["points"]] for a in parks + lakes]

    blocked_boxes = [(min(p[0] for p in r), min(p[1] for p in r),
                      max(p[0] for p in r), max(p[1] for p in r), r) for r in blocked]

    def free(x, y, margin):
        for x0, y0, x1, y1, r in blocked_boxes:
            if x0 - margin <= x <= x1 + margin and y0 - margin <= y <= y1 + margin:
                if _in_ring(x, y, r) or _in_ring(x + margin, y, r) or _in_ring(x - margin, y, r) \
                        or _in_ring(x, y + margin, r) or _in_ring(x, y - margin, r):
                    return False
        return buckets.clear_of(x, y, margin)

    # Central square with the emblem, south-west of the ring centre.
    sq_u = (cx - 700) // 1024 * 1024 + 420
    sq_v = (cy - 500) // 1024 * 1024 + 430
    emblem_w, emblem_h, emblem_png = _emblem_png()
    image = {"feature": features.feature("emblem").id, "x": X0 + sq_u, "y": Y0 + sq_v,
             "width": emblem_w, "height": emblem_h, "png": emblem_png}

    # Buildings: boxes facing the streets and arterials, then a few more in
    # the blocks; all clear of roads, water and parks; towers near the centre.
    buildings = []
    taken = {}

    def try_building(x, y, w, h, ang):
        u, v = x - X0, y - Y0
        if not (300 < u < 16080 and 300 < v < 16080):
            return False
        if abs(u - sq_u - 32) < 160 and abs(v - sq_v - 32) < 160:
            return False
        ca, sa = math.cos(ang), math.sin(ang)
        pts = []
        for du, dv in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)):
            pts.append([int(round(x + du * ca - dv * sa)), int(round(y + du * sa + dv * ca))])
        if not free(x, y, min(w, h) / 2 + 4) or not all(free(p[0], p[1], 4) for p in pts):
            return False
        box = (min(p[0] for p in pts) - 6, min(p[1] for p in pts) - 6,
               max(p[0] for p in pts) + 6, max(p[1] for p in pts) + 6)
        gx, gy = int(x) // 128, int(y) // 128
        for ox in (-1, 0, 1):
            for oy in (-1, 0, 1):
                for o in taken.get((gx + ox, gy + oy), ()):
                    if box[0] < o[2] and o[0] < box[2] and box[1] < o[3] and o[1] < box[3]:
                        return False
        taken.setdefault((gx, gy), []).append(box)
        central = math.hypot(u - cx, v - cy) < 2200
        tower = central and rng.random() < 0.45
        height = rng.randint(80, 320) if tower else rng.randint(9, 60)
        f = features.feature("tower" if tower else "building")
        buildings.append({"id": len(buildings) + 1, "feature": f.id, "height": height,
                          "points": pts})
        return True

    for r in roads:
        if r["class"] == "expressway":
            continue
        pts = r["points"]
        for a, b in zip(pts, pts[1:]):
            dx, dy = b[0] - a[0], b[1] - a[1]
            L = math.hypot(dx, dy)
            if L < 1:
                continue
            ux, uy = dx / L, dy / L
            ang = math.atan2(dy, dx)
            t = rng.uniform(20, 60)
            while t < L - 20:
                w = rng.randint(26, 60)
                d = rng.randint(22, 50)
                for side in (-1, 1):
                    off = r["width"] / 2 + 18 + d / 2
                    x = a[0] + ux * t - side * uy * off
                    y = a[1] + uy * t + side * ux * off
                    try_building(x, y, w, d, ang)
                t += w + rng.randint(10, 40)
    attempts = 0
    while attempts < 2500:
        attempts += 1
        u, v = rng.uniform(350, 16030), rng.uniform(350, 16030)
        try_building(X0 + u, Y0 + v, rng.randint(24, 70), rng.randint(24, 70),
                     rng.uniform(-0.3, 0.3))

    # Places: POIs beside roads, with addresses naming that road.
    def district_of(x, y):
        return DISTRICTS[(1 if x - X0 >= 8192 else 0) + (2 if y - Y0 < 8192 else 0)]

    places = []
    long_places = list(LONG_PLACE_NAMES)

    def add_place(kind, name, x, y, rank, address, nibbles=None):
        f = features.feature(kind)
        if nibbles is None:
            c1 = min(7, max(0, 7 - rank // 130))
            c2 = min(7, max(0, 7 - rank // 140))
            roll = rng.random()
            lo, hi = 8 | c1, 8 | c2
            if roll < 0.08:
                hi = c2                  # only for low-density screens
            elif roll < 0.15:
                lo = c1                  # only for high-density screens
            nibbles = (hi << 4) | lo
        p = {"id": len(places) + 1, "name": name, "kind": kind, "feature": f.id,
             "point": [int(x), int(y)], "address": address, "rank": rank,
             "nibbles": nibbles, "uid": [len(places) + 1, rng.getrandbits(32)],
             "min_level": f.label_level, "max_level": 20}
        places.append(p)
        return p

    c = add_place("city", CITY_NAME, X0 + 8192 + 37, Y0 + 8192 + 41, 1000, CITY_NAME, 0x88)
    c["max_level"] = 12
    for k, (du, dv) in enumerate([(4100, 12300), (12300, 12300), (4100, 4100), (12300, 4100)]):
        add_place("district", DISTRICTS[(k % 2) + (2 if k >= 2 else 0)], X0 + du + 53,
                  Y0 + dv + 61, 900, CITY_NAME + DISTRICTS[(k % 2) + (2 if k >= 2 else 0)], 0x99)
    for a in lakes + [river]:
        pts = a["points"]
        sx = sum(p[0] for p in pts) // len(pts)
        sy = sum(p[1] for p in pts) // len(pts)
        if a is river:
            sx, sy = X0 + 2500, Y0 + int(base + amp * math.sin(ph + 2500 / 3000.0))
        add_place("water_name", a["name"], sx, sy, 500, CITY_NAME + district_of(sx, sy), 0x9A)
    for a in parks + campuses:
        pts = a["points"]
        sx = sum(p[0] for p in pts) // len(pts) + 90
        sy = sum(p[1] for p in pts) // len(pts) + 70
        kind = "park_name" if a["kind"] == "park" else "school"
        add_place(kind, a["name"], sx, sy, 600, CITY_NAME + district_of(sx, sy) + a["name"])

    poi_kinds = [("government", "人民政府", 8, 800), ("hospital", "医院", 12, 700),
                 ("school", "中学", 16, 520), ("hotel", "大酒店", 24, 380),
                 ("restaurant", "餐馆", 40, 200), ("bank", "银行", 24, 240),
                 ("mall", "购物中心", 10, 560), ("subway", "地铁站", 14, 640),
                 ("scenic", "景区", 6, 660)]
    street_roads = [r for r in roads if r["class"] != "expressway"]
    for kind, suffix, count, base_rank in poi_kinds:
        made = 0
        tries = 0
        while made < count and tries < count * 60:
            tries += 1
            r = rng.choice(street_roads)
            i = rng.randrange(len(r["points"]) - 1)
            a, b = r["points"][i], r["points"][i + 1]
            t = rng.uniform(0.2, 0.8)
            px, py = a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])
            dx, dy = b[0] - a[0], b[1] - a[1]
            L = math.hypot(dx, dy) or 1.0
            side = rng.choice((-1, 1))
            off = r["width"] / 2 + 30
            x, y = px - side * dy / L * off, py + side * dx / L * off
            if not (X0 + 200 < x < X0 + SIDE - 200 and Y0 + 200 < y < Y0 + SIDE - 200):
                continue
            if any(_in_ring(x, y, rr) for rr in blocked):
                continue
            if any(abs(p["point"][0] - x) < 60 and abs(p["point"][1] - y) < 60 for p in places):
                continue
            if long_places and kind in ("hospital", "government", "school") and rng.random() < 0.5:
                name = long_places.pop(0)
            else:
                name = r["name"][:2] + rng.choice(_SURNAMES) + suffix
                if kind == "subway":
                    name = r["name"] + "站" if len(r["name"]) < 8 else name
            if any(p["name"] == name for p in places):
                continue
            number = rng.randint(1, 400)
            address = "%s%s%s%d号" % (CITY_NAME, district_of(x, y), r["name"], number)
            rank = max(1, min(999, base_rank + rng.randint(-60, 60)))
            add_place(kind, name, x, y, rank, address)
            made += 1
    for name in long_places:
        # Whatever long names did not land on a POI go to hotels on arterials.
        r = street_roads[len(places) % len(street_roads)]
        a = r["points"][len(r["points"]) // 2]
        add_place("hotel", name, a[0] + r["width"] // 2 + 45, a[1] + 25, 400,
                  "%s%s%s1号" % (CITY_NAME, district_of(a[0], a[1]), r["name"]))

    for n in [r["name"] for r in roads] + [p["name"] for p in places] + [a["name"] for a in areas]:
        n.encode("gbk")
    return {"seed": seed, "version": DATA_VERSION, "name": CITY_NAME,
            "bound": [X0, Y0 + SIDE, X0 + SIDE, Y0],
            "centre": [X0 + SIDE // 2, Y0 + SIDE // 2],
            "roads": roads, "areas": areas, "buildings": buildings, "places": places,
            "image": image}
