#!/usr/bin/env python3
"""Runs the demo as the README does (tools/demo, here on the test build) and checks what it prints and
draws against the city's description (city.json of tools/mapgen).

Runs: a keyword search for a lake at level 15 (the picture checks below), the same with --keep (the
same picture again), a search for a kind word (the city's hospitals, nearest first), a car route
between two named places (every step on a road of the city, the route line drawn along it), and the
failures, each of which must end non-zero with one line naming its cause: bad options, an output
folder that does not exist, a map service that does not answer (network failure) and one without
tiles (no map). Arguments go in under LC_ALL=C.

The demo must exit 0 and the JVM (with -Xcheck:jni) must print no JNI warning. The PNG is decoded
and compared with the city's description (city.json of tools/mapgen): screen points are placed from
the view centre and level the demo printed, at 2^(18 - level) metres per pixel, y up on the map and
down on the screen. At least 90 % of the probes on the centre lines of the roads shown at that level
must differ from the land colour (the urban area's fill), and at least 90 % of the probes clear of
roads, other areas and labels must match it. The place names in view must be there as text: around most
of their points the picture has pixels of the name's text colour, and those pixels fill well under the
box they span (drawn glyphs, not solid boxes).

The JDK's own font scaler (sun.font, native) makes JNI calls that -Xcheck:jni reports; those warnings
come from inside the JDK's text drawing, not from the engine or the host, and are not counted.

    demo_check.py --source DIR --build DIR --work DIR
"""

import argparse
import json
import math
import os
import re
import subprocess
import sys


def load_png_module(source):
    sys.path.insert(0, os.path.join(source, "tools", "mapgen"))
    import png  # noqa: E402
    return png


def point_in_polygon(x, y, ring):
    inside = False
    j = len(ring) - 1
    for i in range(len(ring)):
        xi, yi = ring[i]
        xj, yj = ring[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


ROW = re.compile(r"^row (\d+): (.+) \| (.*) \| (\d+) m at (-?\d+),(-?\d+)$", re.M)


def check_lake_rows(city, text, name):
    rows = ROW.findall(text)
    if not rows:
        return ["no search rows printed for %s" % name]
    lake = next(p for p in city["places"] if p["name"] == name)
    first = rows[0]
    if first[1] != name or (int(first[4]), int(first[5])) != tuple(lake["point"]):
        return ["the first row for %s is %s at %s,%s" % (name, first[1], first[4], first[5])]
    return []


def check_hospital_rows(city, text, centre):
    """The rows are the city's hospitals (the places of that kind, and those named so), nearest to
    the view centre first, at their points."""
    rows = ROW.findall(text)
    want = sorted((p for p in city["places"] if p["kind"] == "hospital" or "医院" in p["name"]),
                  key=lambda p: math.hypot(p["point"][0] - centre[0], p["point"][1] - centre[1]))
    failures = []
    if len(rows) != min(10, len(want)):
        failures.append("%d hospital rows printed, %d expected" % (len(rows), min(10, len(want))))
    for r, p in zip(rows, want):
        if (r[1], int(r[4]), int(r[5])) != (p["name"], p["point"][0], p["point"][1]):
            failures.append("hospital row %s is %s, the next nearest is %s" % (r[0], r[1], p["name"]))
            break
    d = [int(r[3]) for r in rows]
    if d != sorted(d):
        failures.append("hospital distances not ascending: %s" % d)
    return failures


def jni_warnings(text):
    """The JNI warnings of the output whose native method is not the JDK's font scaler."""
    # The warning's stack follows it on standard error; lines the demo printed on standard output
    # can come in between, so only the JVM's lines are read: warnings and stack lines. A warning
    # from a thread without Java frames (one of the engine's own) has no stack of its own.
    stack_line = ("\tat ", "    at ", "\t- ")
    lines = [l for l in text.splitlines() if "WARNING" in l or l.startswith(stack_line)]
    found = []
    for i, line in enumerate(lines):
        if "WARNING" not in line:
            continue
        frame = lines[i + 1].strip() if i + 1 < len(lines) and lines[i + 1].startswith(stack_line) else ""
        if line.startswith("WARNING in native method:") and frame.startswith("at sun.font."):
            continue
        found.append(line)
    return found


LAKE = "年嘉湖"


class Demo:
    """Runs tools/demo on the test build with -Xcheck:jni, arguments under LC_ALL=C. What the demo
    prints on standard output (rows, steps, the view) is read apart from standard error, where the
    JVM's own reports go (-XX:+DisplayVMOutputToStderr): written in pieces from other threads, they
    could otherwise land inside one of the demo's lines."""

    def __init__(self, a):
        self.a = a
        self.env = dict(os.environ)
        self.env["JAVA_OPTS"] = (self.env.get("JAVA_OPTS", "") + " -Xcheck:jni -XX:+DisplayVMOutputToStderr").strip()
        self.env["LC_ALL"] = "C"  # the demo must keep UTF-8 arguments intact in any locale
        self.errors = ""  # standard error of the last run

    def run(self, *args, java_opts="", keep=False):
        env = dict(self.env)
        if java_opts:
            env["JAVA_OPTS"] += " " + java_opts
        cmd = [os.path.join(self.a.source, "tools", "demo"), "--prebuilt", self.a.build, "--work", self.a.work]
        cmd += ["--keep"] if keep else []
        run = subprocess.run(cmd + [str(v) for v in args], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=120)
        text = run.stdout.decode("utf-8", "replace")
        self.errors = run.stderr.decode("utf-8", "replace")
        sys.stdout.write("---- tools/demo %s: exit %d\n%s---- its standard error:\n%s"
                         % (" ".join(str(v) for v in args), run.returncode, text, self.errors))
        return run.returncode, text


def view_of(text):
    view = re.search(r"view: level (\d+), centre (-?\d+),(-?\d+)", text)
    return (int(view.group(1)), int(view.group(2)), int(view.group(3))) if view else None


def read_png(source, path):
    png = load_png_module(source)
    with open(path, "rb") as f:
        width, height, bpp, pixels = png.read(f.read())
    return width, height, bpp // 8, pixels


def check_picture(a, city, out, view):
    """The picture at that view against the city: roads, clear land, labels drawn as glyphs."""
    level, cx, cy = view
    width, height, step, pixels = read_png(a.source, out)

    def pixel(sx, sy):
        o = (sy * width + sx) * step
        return pixels[o:o + 3]

    failures = []
    features = {ft["id"]: ft for ft in city["features"]}
    land = next(tuple(features[ar["feature"]]["fill"][:3]) for ar in city["areas"] if ar["kind"] == "urban")
    mpp = 2.0 ** (18 - level)

    def screen(p):
        return (width / 2.0 + (p[0] - cx) / mpp, height / 2.0 - (p[1] - cy) / mpp)

    def near(c, want, tol=8):
        return all(abs(int(c[i]) - want[i]) <= tol for i in range(3))

    colours = set(bytes(pixel(x, y)) for y in range(0, height, 7) for x in range(0, width, 7))
    if len(colours) < 3:
        return ["the picture is blank (%d colours)" % len(colours)]

    margin = 6
    roads = [[screen(p) for p in r["points"]] for r in city["roads"] if r["min_level"] <= level]
    road_probes = []
    for line in roads:
        for a_pt, b_pt in zip(line, line[1:]):
            n = max(1, int(math.hypot(b_pt[0] - a_pt[0], b_pt[1] - a_pt[1]) // 12))
            for i in range(n):
                t = (i + 0.5) / n
                x = a_pt[0] + t * (b_pt[0] - a_pt[0])
                y = a_pt[1] + t * (b_pt[1] - a_pt[1])
                if margin <= x < width - margin and margin <= y < height - margin:
                    road_probes.append((int(round(x)), int(round(y))))
    on_road = sum(1 for x, y in road_probes if not near(pixel(x, y), land))

    urban = [[screen(p) for p in ar["points"]] for ar in city["areas"] if ar["kind"] == "urban"]
    others = [[screen(p) for p in ar["points"]] for ar in city["areas"]
              if ar["kind"] != "urban" and ar["min_level"] <= level]
    others += [[screen(p) for p in b["points"]] for b in city["buildings"]
               if features[b["feature"]]["min_level"] <= level]
    labels = [screen(pl["point"]) for pl in city["places"]
              if pl["min_level"] <= level <= pl.get("max_level", 20)]
    clear_probes = []
    for y in range(20, height - 20, 23):
        for x in range(20, width - 20, 23):
            if not any(point_in_polygon(x, y, ring) for ring in urban):
                continue
            if any(point_in_polygon(x, y, ring) for ring in others):
                continue
            if any(min(segment_distance(x, y, ring[i], ring[(i + 1) % len(ring)]) for i in range(len(ring))) < 8
                   for ring in others):
                continue
            if any(min(segment_distance(x, y, p, q) for p, q in zip(line, line[1:])) < 16 for line in roads):
                continue
            if any(abs(x - lx) < 90 and abs(y - ly) < 30 for lx, ly in labels):
                continue
            clear_probes.append((x, y))
    clear = sum(1 for x, y in clear_probes if near(pixel(x, y), land))

    # Place names: the text colour's pixels within reach of each point in view (the name may sit on
    # any side of its icon), and how much of their bounding box they fill.
    named, sparse, shown_places = 0, 0, 0
    for pl in city["places"]:
        if not pl["min_level"] <= level <= pl.get("max_level", 20):
            continue
        px, py = screen(pl["point"])
        if not (60 <= px < width - 60 and 30 <= py < height - 30):
            continue
        shown_places += 1
        ink = tuple(features[pl["feature"]]["text"]["colour"][:3])
        hits = [(x, y) for y in range(int(py) - 24, int(py) + 25) for x in range(int(px) - 110, int(px) + 111)
                if 0 <= x < width and 0 <= y < height and near(pixel(x, y), ink, 24)]
        if len(hits) < 15:
            continue
        named += 1
        xs, ys = [h[0] for h in hits], [h[1] for h in hits]
        box = (max(xs) - min(xs) + 1) * (max(ys) - min(ys) + 1)
        sparse += len(hits) < 0.6 * box
    print("road probes %d, %d off the land colour; clear probes %d, %d on it; places in view %d, %d named, "
          "%d of them drawn as glyphs" % (len(road_probes), on_road, len(clear_probes), clear, shown_places, named,
                                          sparse))
    if shown_places < 2 or named < 0.6 * shown_places:
        failures.append("labels missing: %d of %d places in view show their name" % (named, shown_places))
    elif sparse < named:
        failures.append("labels drawn as boxes: %d of %d names fill their box" % (named - sparse, named))
    if len(road_probes) < 50 or len(clear_probes) < 50:
        failures.append("too few probes")
    if road_probes and on_road < 0.9 * len(road_probes):
        failures.append("roads missing: %d of %d road probes differ from the land" % (on_road, len(road_probes)))
    if clear_probes and clear < 0.9 * len(clear_probes):
        failures.append("clutter: %d of %d clear probes match the land" % (clear, len(clear_probes)))
    return failures


def route_expected(source, city, start, goal):
    """The car route the map service plans over city.json, with each step's road and points."""
    sys.path.insert(0, os.path.join(source, "testservice"))
    import mapservice  # noqa: E402
    search = mapservice.load_file_module("routes_search", os.path.join(source, "testservice", "routes_search.py"))
    module = mapservice.load_file_module("city_search", os.path.join(source, "testservice", "city_search.py"))
    import types
    codec = types.SimpleNamespace(encode_point=search.encode_point, encode_line=search.encode_line,
                                  route_node=search.route_node)
    planner = module.CitySearch(codec, city, mapservice.load_mapgen_module("roadgraph"))
    answer = planner.route({}, 20, {"type": 2, "keyword": start}, {"type": 2, "keyword": goal})
    return answer["content"]["routes"][0]["legs"][0]["steps"]


def is_route_colour(c):
    return c[0] < 110 and c[2] > 180 and c[2] - c[0] > 100


def check_route(a, city, text, out, steps):
    failures = []
    printed = re.findall(r"^step \d+: (.*)$", text, re.M)
    roads = {}
    for r in city["roads"]:
        roads.setdefault(r["name"], []).append(r["points"])
    at = 0
    for s in steps:
        while at < len(printed) and s["road"] not in printed[at]:
            at += 1
        if at == len(printed):
            failures.append("the demo printed no step along %s" % s["road"])
            break
        for p in s["points"]:
            if not any(segment_distance(p[0], p[1], u, v) < 1.5 for line in roads.get(s["road"], [])
                       for u, v in zip(line, line[1:])):
                failures.append("step along %s leaves the road at %s" % (s["road"], p))
                break
    view = view_of(text)
    if not view or not os.path.exists(out):
        return failures + ["no route picture"]
    level, cx, cy = view
    width, height, step, pixels = read_png(a.source, out)
    mpp = 2.0 ** (18 - level)

    def route_pixel_near(x, y):
        for dy in range(-2, 3):
            for dx in range(-2, 3):
                sx, sy = int(round(x)) + dx, int(round(y)) + dy
                if 0 <= sx < width and 0 <= sy < height:
                    o = (sy * width + sx) * step
                    if is_route_colour(pixels[o:o + 3]):
                        return True
        return False

    probes = hits = 0
    for s in steps:
        pts = [(width / 2.0 + (p[0] - cx) / mpp, height / 2.0 - (p[1] - cy) / mpp) for p in s["points"]]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            n = max(1, int(math.hypot(x1 - x0, y1 - y0) // 6))
            for i in range(n):
                # Clear of the ends, where the start and goal markers sit over the line.
                x, y = x0 + (i + 0.5) / n * (x1 - x0), y0 + (i + 0.5) / n * (y1 - y0)
                probes += 1
                hits += route_pixel_near(x, y)
    print("route: %d steps, %d probes along it, %d on the route line" % (len(steps), probes, hits))
    if probes < 30 or hits < 0.85 * probes:
        failures.append("route line missing: %d of %d probes along the route show it" % (hits, probes))
    return failures


def same_picture(a, first, second):
    w1, h1, s1, p1 = read_png(a.source, first)
    w2, h2, s2, p2 = read_png(a.source, second)
    if (w1, h1) != (w2, h2):
        return 0.0
    same = sum(1 for i in range(0, w1 * h1, 3) if p1[i * s1:i * s1 + 3] == p2[i * s2:i * s2 + 3])
    return same / float(len(range(0, w1 * h1, 3)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    for name in os.listdir(a.work):
        if name.endswith(".png"):
            os.remove(os.path.join(a.work, name))
    demo = Demo(a)
    failures = []

    def ran(what, rc, text):
        if rc != 0:
            failures.append("%s: the demo exited with %d" % (what, rc))
        if jni_warnings(demo.errors) or jni_warnings(text):
            failures.append("%s: the JVM printed a JNI warning" % what)
        return rc == 0

    # A lake's name at level 15: the lake first, and the picture of the city around its centre.
    lake = os.path.join(a.work, "map.png")
    rc, text = demo.run("--out", lake, "--level", 15, "--keyword", LAKE)
    with open(os.path.join(a.build, "demo-city", "city.json"), encoding="utf-8") as f:
        city = json.load(f)
    if ran("lake", rc, text):
        failures += check_lake_rows(city, text, LAKE)
        view = view_of(text)
        failures += check_picture(a, city, lake, view) if view else ["no view line"]

    # The kept engine folders restore the saved view; level 15 is still level 15.
    kept = os.path.join(a.work, "map-kept.png")
    rc, text2 = demo.run("--out", kept, "--level", 15, "--keyword", LAKE, keep=True)
    if ran("keep", rc, text2) and os.path.exists(lake):
        share = same_picture(a, lake, kept)
        print("kept run: %.3f of the pixels as in the first run" % share)
        # The map is the same; road names may sit elsewhere along their roads.
        if view_of(text2) != view_of(text) or share < 0.95:
            failures.append("--keep drew another picture (%.3f of the pixels the same)" % share)
        failures += ["keep: " + f for f in check_picture(a, city, kept, view_of(text2))]

    # Tilted the way the application tilts (the overlook key): the same view seen at a slant is
    # another picture, and still a map (the demo ends non-zero on a picture without one).
    tilted = os.path.join(a.work, "map-tilted.png")
    rc, text3 = demo.run("--out", tilted, "--level", 15, "--keyword", LAKE, "--overlook", 30)
    if ran("overlook", rc, text3) and os.path.exists(lake):
        share = same_picture(a, lake, tilted)
        print("tilted run: %.3f of the pixels as in the flat run" % share)
        if "tilted 30 degrees" not in text3 or share > 0.8:
            failures.append("--overlook 30 drew the flat picture (%.3f of the pixels the same)" % share)

    rc, text = demo.run("--out", os.path.join(a.work, "hospitals.png"), "--keyword", "医院")
    if ran("hospitals", rc, text):
        view = view_of(text)
        failures += check_hospital_rows(city, text, view[1:] if view else tuple(city["centre"]))

    places = {p["name"]: p for p in city["places"]}
    goal = min((p for p in city["places"] if p["kind"] == "hospital" and
                math.hypot(p["point"][0] - places[LAKE]["point"][0], p["point"][1] - places[LAKE]["point"][1]) > 2500),
               key=lambda p: math.hypot(p["point"][0] - places[LAKE]["point"][0],
                                        p["point"][1] - places[LAKE]["point"][1]))["name"]
    route = os.path.join(a.work, "route.png")
    rc, text = demo.run("--out", route, "--route", LAKE, goal)
    if ran("route", rc, text):
        failures += check_route(a, city, text, route, route_expected(a.source, city, LAKE, goal))

    # Failures: a non-zero exit and a last line that names the cause. A map service without a city
    # answers every tile as missing.
    bare = subprocess.Popen([sys.executable, os.path.join(a.source, "testservice", "mapservice.py")],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        port = int(bare.stdout.readline().decode().split()[1])
        out = os.path.join(a.work, "fail.png")
        cases = [
            (["--out", out, "--level", "abc"], "", "--level expects a map level from 3 to 19"),
            (["--out"], "", "--out expects a value"),
            (["--out", out, "--width", "-5"], "", "--width expects a size in pixels"),
            (["--out", out, "--route", LAKE], "", "--route expects two place names"),
            (["--out", os.path.join(a.work, "missing", "map.png")], "", "does not exist"),
            (["--out", out, "--keyword", "无此地名"], "", "no place found for 无此地名"),
            (["--out", out], "-Dzorqa.origin=http://127.0.0.1:1", "network failure"),
            (["--out", out], "-Dzorqa.origin=http://127.0.0.1:%d" % port, "no map"),
        ]
        for args, opts, cause in cases:
            rc, text = demo.run(*args, java_opts=opts)
            # The JVM's own warnings (fonts, -Xcheck:jni notes of the JDK's classes, written in
            # pieces by the host's font threads) may come after the demo's line or around it, even
            # inside one of their lines, so the cause is the demo's last line of its own wherever
            # it starts.
            lines = re.findall(r"(?:(?<=^)|(?<=[^\w]))(demo(?: failed)?: [^\n]*)", text + demo.errors, re.M)
            if rc == 0 or not lines or cause not in lines[-1]:
                failures.append("%s: exit %d, last demo line %r, expected the cause %r"
                                % (" ".join(args), rc, lines[-1] if lines else "", cause))
    finally:
        bare.kill()
        bare.wait()
    if failures:
        print("FAIL: " + "; ".join(failures))
        return 1
    print("OK")
    return 0



if __name__ == "__main__":
    sys.exit(main())
