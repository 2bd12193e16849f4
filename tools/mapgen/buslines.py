"""Bus lines of the generated city: each runs along the city's arterials and streets between two
places far apart, by the shortest road path, with a stop about every STOP_SPACING units.

The lines are made from the finished city (roads and places) with a random generator of their
own, so adding them changes nothing else the seed makes.  A stop is named after the nearest place
(that place's name with "站") or, with none near, after the road it stands on; the names of one
line differ and fit a station name field (under 32 bytes in GBK).  Everything is in map units.
"""

import math
import random

import roadgraph

LINES = 6
STOP_SPACING = 1000
TERMINAL_KINDS = ("subway", "mall", "hospital", "scenic", "school", "government")


def _point_at(points, at):
    """The point at distance at along a polyline."""
    for a, b in zip(points, points[1:]):
        seg = math.hypot(b[0] - a[0], b[1] - a[1])
        if at <= seg and seg > 0:
            t = at / seg
            return [int(round(a[0] + t * (b[0] - a[0]))), int(round(a[1] + t * (b[1] - a[1])))]
        at -= seg
    return list(points[-1])


def build(city, graph=None):
    """The list of bus lines of a city model (the dict city.build gives)."""
    rng = random.Random(city["seed"] * 7919 + 53)
    graph = graph or roadgraph.RoadGraph(city["roads"])
    roads = city["roads"]
    ends = [p for p in city["places"] if p["kind"] in TERMINAL_KINDS]
    lines = []
    tries = 0
    while len(lines) < LINES and tries < 200:
        tries += 1
        a, b = rng.sample(ends, 2)
        if math.hypot(a["point"][0] - b["point"][0], a["point"][1] - b["point"][1]) < 8000:
            continue
        runs = graph.shortest(a["point"], b["point"], classes=("arterial", "street"))
        if not runs:
            continue
        points = []
        for _, pts in runs:
            for p in pts:
                if not points or tuple(points[-1]) != tuple(p):
                    points.append(list(p))
        total = roadgraph.length(points)
        n = max(2, int(round(total / STOP_SPACING)) + 1)
        stops, names = [], set()
        for k in range(n):
            at = total * k / (n - 1)
            p = _point_at(points, at)
            near = sorted(city["places"], key=lambda q: math.hypot(q["point"][0] - p[0], q["point"][1] - p[1]))
            name = None
            for q in near[:3]:
                if math.hypot(q["point"][0] - p[0], q["point"][1] - p[1]) > 260:
                    break
                cand = q["name"] if q["name"].endswith("站") else q["name"] + "站"
                if cand not in names and len(cand.encode("gbk")) < 32:
                    name = cand
                    break
            if name is None:
                _, _, _, _, road = graph.nearest_edge(p, ("arterial", "street"))
                # Long road names are cut so that the stop name fits a station name field.
                base = roads[road]["name"]
                base = base if len(base) <= 8 else base[:2] + base[-2:]
                name = base + "站"
                k2 = 2
                while name in names:
                    name = "%s%d站" % (base, k2)
                    k2 += 1
            names.add(name)
            stops.append({"name": name, "point": p, "uid": "bs%d_%d" % (len(lines) + 1, k + 1)})
        number = (len(lines) + 1) * 100 + rng.randint(1, 99) if len(lines) >= 3 else len(lines) + 1
        lines.append({"id": len(lines) + 1, "uid": "bl%d" % (len(lines) + 1), "name": "%d路" % number,
                      "from": a["name"], "to": b["name"], "points": points, "stops": stops,
                      "start_time": "06:%02d" % rng.randint(0, 30), "end_time": "22:%02d" % rng.randint(0, 59),
                      "price": rng.choice((100, 200, 200, 300)), "monthly": rng.choice((0, 1))})
    return lines
