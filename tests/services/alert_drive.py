#!/usr/bin/env python3
"""A scripted drive for the route-alert test, and what the alerts must say on it.

The scene lies near the equator: legs laid out by azimuth and length with geographiclib on the
sphere of the map's Mercator (radius 6378137 m), tips at geodesic distances along them, one fix a
second at the driving speed, one excursion off the route, and a few seconds in which the speech
output is busy. The script's own spherical Mercator turns it into map units (at this latitude map
units and ground metres agree to 0.01 %), and route units are map units x 100.

It writes two JSON files:
  --answer  the car route answer the local map service hands out (the service's JSON form, UTF-8)
  --drive   ASCII only, for the engine's own reader:
            fixes     x, y (map units), direction, speed (km/h), radius, source and busy for each tick
            expected  for each tick: the step focused on the route layers (-1 for none) and the
                      sentence spoken as hexadecimal UTF-8 ("" for none)

The expected ticks come from the rules of the road matcher, the tip scanner and the alert tick
written here again from their descriptions, on the values as the engine sees them (fix values
narrowed to 32-bit floats, route geometry as the answer parser reads it).
"""

import argparse
import json
import math
import os
import struct
import sys

from geographiclib.geodesic import Geodesic

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testservice"))
from routes_search import CITY, current_city, encode_line, encode_point, route_node  # noqa: E402

R = 6378137.0
SPHERE = Geodesic(R, 0.0)
PI_F = 3.1415927410125732
LAT0, LON0 = 0.02, 0.05
SPEED = 54.0  # km/h: 15 m a tick
RADIUS = 10.0

# azimuth, length (m), road type
LEGS = [(90.0, 1500.0, 1), (45.0, 1200.0, 3), (0.0, 1000.0, 6), (300.0, 1200.0, 7)]
# leg, metres along, service tip type, detail, name, metres to the right of the road
TIPS = [
    (0, 900, 200, {"speed": "80", "position": 1}, None, 0),
    (0, 1000, 200, {"speed": "80", "position": 1}, None, 0),  # covered by the one before
    (1, 600, 400, {"instructions": "前方出口驶出", "position": 1}, None, 0),
    (2, 550, 150, {"position": 1}, "加油站", 15),
    (3, 700, 203, {"speed": "60", "position": 0}, None, 0),
    (3, 1100, 209, {"speed": "60", "position": 0}, None, 0),
]
CAMERA_NAMES = {200: "限速摄像头", 203: "雷达测速摄像头", 209: "移动式测速摄像头"}
EXCURSION = (2, 200, 320, 120.0)  # leg, from, to (m along), metres to the left


def mercator(lat, lon):
    return R * math.radians(lon), R * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))


def route_units(lat, lon):
    x, y = mercator(lat, lon)
    return int(x * 100), int(y * 100)


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def tdiv(a, b):
    """Integer division truncating toward zero, as C++ does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


# ---- the scene ----

def lay_out():
    legs, lat, lon = [], LAT0, LON0
    for azi, length, road in LEGS:
        line = SPHERE.Line(lat, lon, azi)
        legs.append((line, length, road))
        end = line.Position(length)
        lat, lon = end["lat2"], end["lon2"]
    return legs


def along(legs, s):
    """Latitude, longitude and azimuth s metres along the route."""
    for i, (line, length, _) in enumerate(legs):
        if s <= length or i == len(legs) - 1:
            p = line.Position(min(s, length))
            return p["lat2"], p["lon2"], p["azi2"], i, min(s, length)
        s -= length


def offset(lat, lon, azi, right):
    if right == 0:
        return lat, lon
    p = SPHERE.Direct(lat, lon, azi + (90 if right > 0 else -90), abs(right))
    return p["lat2"], p["lon2"]


def build():
    legs = lay_out()
    steps_json, paths = [], []
    for i, (line, length, road) in enumerate(legs):
        n = int(length // 100)
        pts = [route_units(line.Position(k * 100.0)["lat2"], line.Position(k * 100.0)["lon2"]) for k in range(n + 1)]
        if length % 100:
            pts.append(route_units(line.Position(length)["lat2"], line.Position(length)["lon2"]))
        # Each step but the first leaves out its start: the parser puts the previous end in front.
        sent = pts if i == 0 else pts[1:]
        paths.append(pts if i == 0 else [paths[-1][-1]] + sent)
        steps_json.append({"distance": int(length), "duration": int(length / 15), "type": road,
                           "start_location": encode_point(*pts[0]), "end_location": encode_point(*pts[-1]),
                           "path": encode_line([sent]), "instructions": "第%d段" % (i + 1), "pois": []})
    tips = [[] for _ in legs]
    for leg, at, kind, detail, name, right in TIPS:
        lat, lon, azi = legs[leg][0].Position(at)["lat2"], legs[leg][0].Position(at)["lon2"], legs[leg][0].Position(at)["azi2"]
        lat, lon = offset(lat, lon, azi, right)
        x, y = route_units(lat, lon)
        poi = {"type": kind, "location": encode_point(x, y), "detail": detail}
        if name:
            poi["name"] = name
        steps_json[leg]["pois"].append(poi)
        if kind == 400:
            tkind, text = 0, detail["instructions"]
        elif kind in CAMERA_NAMES:
            tkind, text = 1, CAMERA_NAMES[kind]
        else:
            tkind, text = 2, name
        tips[leg].append({"kind": tkind, "text": text, "x": x, "y": y, "limit": int(detail.get("speed", "0")),
                          "side": detail.get("position", 0), "played": 0})
    total = sum(length for _, length, _ in LEGS)
    answer = {"result": {"type": 20, "error": 0, "total": 1, "sy": 0,
                         "start_city": {"code": CITY["code"], "cname": CITY["name"]},
                         "end_city": [{"code": CITY["code"], "cname": CITY["name"]}],
                         "start": route_node("start", *paths[0][0]), "end": [route_node("drive", *paths[-1][-1])]},
              "current_city": current_city(),
              "content": {"routes": [{"legs": [{"distance": int(total), "duration": int(total / 15),
                                                "steps": steps_json}]}]}}

    fixes, s = [], 0.0
    leg_x, start_x, end_x, left = EXCURSION
    while True:
        lat, lon, azi, leg, at = along(legs, s)
        if leg == leg_x and start_x <= at < end_x:
            lat, lon = offset(lat, lon, azi, -left)
        x, y = mercator(lat, lon)
        fixes.append({"x": x, "y": y, "direction": azi % 360, "speed": SPEED, "radius": RADIUS, "source": 3,
                      "busy": 0})
        if s >= total:
            break
        s = min(s + SPEED / 3.6, total)
    return answer, paths, [r for _, _, r in legs], tips, fixes


# ---- the rules, written again ----

def bearing(a, b):
    if a[0] == b[0]:
        return 0.0 if b[1] > a[1] else 180.0 if b[1] < a[1] else -1.0
    if a[1] == b[1]:
        return 90.0 if b[0] > a[0] else 270.0
    ang = math.atan(float(b[1] - a[1]) / float(b[0] - a[0])) * 180 / PI_F
    if b[0] < a[0]:
        ang += 180
    if ang < 0:
        ang += 360
    out = 90 - ang
    return out + 360 if out < 0 else out


def pt2line(p, a, b):
    ax, ay = float(a[0]), float(a[1])
    vx, vy = float(b[0]) - ax, float(b[1]) - ay
    wx, wy = float(p[0]) - ax, float(p[1]) - ay
    len2 = vx * vx + vy * vy
    t = 0.0
    if len2 > 0:
        t = min(max((wx * vx + wy * vy) / len2, 0.0), 1.0)
    dx, dy = ax + t * vx - p[0], ay + t * vy - p[1]
    return math.sqrt(dx * dx + dy * dy)


def side(p, l1, l2):
    v = (p[0] - l2[0]) * (l1[1] - l2[1]) - (p[1] - l2[1]) * (l1[0] - l2[0])
    return (v > 0) - (v < 0)


def crosses(a, b, c, d):
    if side(a, c, d) * side(b, c, d) > 0:
        return False
    return side(c, a, b) * side(d, a, b) <= 0


def touches(a, b, box):
    left, top, right, bottom = box
    inside = lambda p: left <= p[0] < right and top <= p[1] < bottom
    if inside(a) or inside(b):
        return True
    lt, lb, rb, rt = (left, top), (left, bottom), (right, bottom), (right, top)
    return crosses(a, b, lt, lb) or crosses(a, b, lb, rb) or crosses(a, b, rb, rt) or crosses(a, b, lt, rt)


def match_distance(road):
    return {1: 100, 2: 100, 5: 40, 6: 40, 7: 30}.get(road, 50)


class Matcher:
    def __init__(self, paths, roads):
        self.paths, self.roads = paths, roads
        self.stored, self.matched, self.missing = (0, 0), False, 0

    def score(self, p, a, b):
        d = pt2line((p["x"], p["y"]), a, b)
        br = bearing(a, b)
        diff = 0
        if p["dir"] >= 0:
            diff = int(abs(p["dir"] - br))
            if diff > 180:
                diff = 360 - diff
        k = 6 if p["speed"] > 10 else 40
        return d / 100 + diff / k, d, br

    def threshold(self, step, radius):
        return (match_distance(self.roads[step]) + radius) * 100

    def local(self, p, radius):
        s, i = self.stored
        line = self.paths[s]
        if i > len(line) - 2:
            return -1
        chosen = (s, i)
        best = self.score(p, line[i], line[i + 1])
        if i + 1 <= len(line) - 2:
            nxt = self.score(p, line[i + 1], line[i + 2])
            if best[0] > nxt[0]:
                best, chosen = nxt, (s, i + 1)
        else:
            if s + 1 >= len(self.paths) or len(self.paths[s + 1]) < 2:
                return -1
            nl = self.paths[s + 1]
            nxt = self.score(p, nl[0], nl[1])
            if best[0] > nxt[0]:
                best, chosen = nxt, (s + 1, 0)
        if not best[1] < self.threshold(s, radius):
            return -1
        self.stored = chosen
        if p["speed"] < 10:
            p["dir"] = best[2]
        return best[1]

    def search(self, p):
        box = (p["x"] - 500000, p["y"] - 500000, p["x"] + 500000, p["y"] + 500000)
        best, link = None, None
        for s, line in enumerate(self.paths):
            for i in range(len(line) - 1):
                if touches(line[i], line[i + 1], box):
                    sc = self.score(p, line[i], line[i + 1])
                    if best is None or sc[0] < best[0]:
                        best, link = sc, (s, i)
        if best is None:
            return -1, None
        if p["speed"] < 10:
            p["dir"] = best[2]
        return best[1], link

    def tick(self, fix):
        """(result, step, match point)."""
        x, y = f32(fix["x"]), f32(fix["y"])
        radius = min(int(f32(fix["radius"])), 2000)
        if fix["source"] <= 2:
            self.missing += 1
            if self.missing > 3:
                self.matched = False
            return 1, -1, None
        self.missing = 0
        p = {"x": int(x * 100), "y": int(y * 100), "dir": f32(fix["direction"]), "speed": f32(fix["speed"])}
        dist, local = -1, False
        if self.matched:
            dist = self.local(p, radius)
            local = dist >= 0
            link = self.stored
        if not local:
            dist, link = self.search(p)
        if dist < 0 or dist > self.threshold(self.stored[0], radius):
            return 2, -1, p
        self.stored = link
        last = self.paths[-1][-1]
        if link[0] == len(self.paths) - 1 and math.sqrt((last[0] - p["x"]) ** 2 + (last[1] - p["y"]) ** 2) < 10000:
            return 3, link[0], p
        self.matched = True
        return 0, link[0], p


def windows(speed):
    if speed <= 70:
        return 400, 300, 900
    if speed <= 150:
        return 500, 500, 1000
    return 700, 600, 1200


def tts_seconds(tip):
    sample = {0: "前方300米，" + tip["text"], 1: "前方300米有" + tip["text"] + "，限速100",
              2: "前方300米，正前方，即将经过" + tip["text"]}.get(tip["kind"], "")
    return int(len(sample) * 0.25)


def extra(tip, speed):
    return int(tts_seconds(tip) * speed * 1000 / 3600)


def included(dx, dy, heading):
    b = math.atan2(dx, dy) * 180 / PI_F
    if b < 0:
        b += 360
    d = b - heading
    if b > heading:
        if d > 180:
            d -= 360
    elif d < -180:
        d += 360
    return d


class Scanner:
    def __init__(self, tips):
        self.tips, self.index = tips, 0

    def due(self, p, step):
        if step < 0 or step >= len(self.tips):
            return None
        a, b, box = windows(p["speed"])
        out = []
        for i, t in enumerate(self.tips[step]):
            if t["played"] == 1:
                continue
            dx, dy = abs(tdiv(t["x"] - p["x"], 100)), abs(tdiv(t["y"] - p["y"], 100))
            if dx >= box or dy >= box:
                continue
            lead = {0: a + 50, 1: b + 50, 2: 450, 3: 450}.get(t["kind"], 0)
            e = extra(t, p["speed"])
            dist = int(math.sqrt(dx * dx + dy * dy))
            if 50 + e <= dist <= lead + e:
                out.append((i, t))
        return out

    def sentence(self, p, t):
        dx, dy = tdiv(t["x"] - p["x"], 100), tdiv(t["y"] - p["y"], 100)
        d = int(math.sqrt(dx * dx + dy * dy)) - extra(t, p["speed"])
        ang = included(float(dx), float(dy), p["dir"])
        where = "右前方" if 30 < ang <= 60 else "左前方" if -60 <= ang < -30 else "前方"
        a, b, _ = windows(p["speed"])
        if t["kind"] == 0:
            return ("前方，" if 50 <= d <= a else "前方%d米，" % a) + t["text"]
        if t["kind"] == 1:
            s = (where + "，有" if 50 <= d <= b else where + "%d米，有" % b) + t["text"]
            return s + ("，限速%d" % t["limit"] if t["limit"] > 0 else "")
        if t["kind"] == 2:
            road = {0: "道路左侧，", 1: "道路右侧，"}.get(t["side"], "")
            return (where + "，" if 50 <= d <= 400 else where + "300米，") + road + "即将经过" + t["text"]
        return ""

    def mark(self, t, step, index):
        lst = self.tips[step]
        lst[index]["played"] = 1
        if t["kind"] == 1:
            for nxt in lst[index + 1:]:
                if nxt["kind"] != 1:
                    continue
                dx, dy = tdiv(nxt["x"] - t["x"], 100), tdiv(nxt["y"] - t["y"], 100)
                if int(math.sqrt(dx * dx + dy * dy)) > 200:
                    break
                nxt["played"] = 1
        for s in range(max(self.index, 0), step):
            for other in self.tips[s]:
                other["played"] = 1

    def unplayed(self, step):
        return sum(1 for t in self.tips[step] if t["played"] != 1)


def drive(paths, roads, tips, fixes):
    matcher, scanner = Matcher(paths, roads), Scanner(json.loads(json.dumps(tips)))
    off, running, out = False, True, []
    for fix in fixes:
        if not running:
            out.append({"step": -1, "say": ""})
            continue
        result, step, p = matcher.tick(fix)
        tick = {"step": step if result in (0, 3) else -1, "say": ""}
        out.append(tick)
        if result == 1 or fix["busy"]:
            continue
        if result == 2:
            if not off:
                off = True
                tick["say"] = "已偏离规划路线，路线提醒暂停"
            continue
        if result == 3 and scanner.unplayed(step) == 0:
            tick["say"] = "当前路线的提醒播报已结束，可退出当前状态。"
            running = False
            continue
        off = False
        due = scanner.due(p, step)
        if not due:
            step += 1
            due = scanner.due(p, step)
            if not due:
                continue
        chosen = None
        for i, t in due:
            ang = included(float(t["x"] - p["x"]), float(t["y"] - p["y"]), p["dir"])
            if abs(int(ang)) <= 60 and (chosen is None or t["kind"] > chosen[1]["kind"]):
                chosen = (i, t)
        if chosen is None:
            continue
        tick["say"] = scanner.sentence(p, chosen[1])
        scanner.mark(chosen[1], step, chosen[0])
        scanner.index = step
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--answer", required=True)
    ap.add_argument("--drive", required=True)
    args = ap.parse_args()
    answer, paths, roads, tips, fixes = build()
    # The speech output is busy for five seconds from the tick the exit would first be spoken.
    plain = drive(paths, roads, tips, fixes)
    first = next(i for i, t in enumerate(plain) if t["say"].endswith(TIPS[2][3]["instructions"]))
    for i in range(first, first + 5):
        fixes[i]["busy"] = 1
    expected = drive(paths, roads, tips, fixes)
    with open(args.answer, "w", encoding="utf-8") as f:
        json.dump(answer, f, ensure_ascii=False)
    for tick in expected:
        tick["say"] = tick["say"].encode("utf-8").hex()
    with open(args.drive, "w", encoding="ascii") as f:
        json.dump({"fixes": fixes, "expected": expected}, f)


if __name__ == "__main__":
    main()
