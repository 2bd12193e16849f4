#!/usr/bin/env python3
"""Runs the demo as the README does (tools/demo, here on the test build) and checks its picture.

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


# A keyword that the local service's search fixture answers with more than one place.
KEYWORD = "火锅"


def check_rows(source, text):
    """The printed rows are places of the service's answer, at their coordinates (hundredths of map
    units / 100, as the engine hands them to Java)."""
    sys.path.insert(0, os.path.join(source, "testservice"))
    import mapservice  # noqa: E402
    search = mapservice.load_file_module("routes_search", os.path.join(source, "testservice", "routes_search.py"))
    places = {p[0]: (int(p[2] / 100), int(p[3] / 100)) for p in search.PLACES if KEYWORD in p[0]}
    rows = re.findall(r"^row \d+: (.+) at (-?\d+),(-?\d+)$", text, re.M)
    if not rows:
        return ["no search rows printed"]
    bad = [r for r in rows if places.get(r[0]) != (int(r[1]), int(r[2]))]
    return ["row %s at %s,%s is not a place of the answer" % r for r in bad]


def jni_warnings(text):
    """The JNI warnings of the output whose native method is not the JDK's font scaler."""
    lines = text.splitlines()
    found = []
    for i, line in enumerate(lines):
        if "WARNING" not in line:
            continue
        frame = lines[i + 1].strip() if i + 1 < len(lines) else ""
        if line.startswith("WARNING in native method:") and frame.startswith("at sun.font."):
            continue
        found.append(line)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    out = os.path.join(a.work, "map.png")
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ)
    env["JAVA_OPTS"] = (env.get("JAVA_OPTS", "") + " -Xcheck:jni").strip()
    env["LC_ALL"] = "C.UTF-8"  # the keyword and the printed rows are UTF-8 on the command line
    run = subprocess.run([os.path.join(a.source, "tools", "demo"), "--prebuilt", a.build, "--work", a.work,
                          "--out", out, "--keyword", KEYWORD],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=280)
    text = run.stdout.decode("utf-8", "replace")
    sys.stdout.write(text)
    failures = []
    if run.returncode != 0:
        failures.append("the demo exited with %d" % run.returncode)
    if jni_warnings(text):
        failures.append("the JVM printed a JNI warning")
    failures += check_rows(a.source, text)
    view = re.search(r"view: level (\d+), centre (-?\d+),(-?\d+)", text)
    if failures or not view or not os.path.exists(out):
        print("FAIL: " + "; ".join(failures or ["no picture or no view line"]))
        return 1
    level, cx, cy = int(view.group(1)), int(view.group(2)), int(view.group(3))

    png = load_png_module(a.source)
    with open(out, "rb") as f:
        width, height, bpp, pixels = png.read(f.read())
    step = bpp // 8

    def pixel(sx, sy):
        o = (sy * width + sx) * step
        return pixels[o:o + 3]

    with open(os.path.join(a.build, "demo-city", "city.json"), encoding="utf-8") as f:
        city = json.load(f)
    features = {ft["id"]: ft for ft in city["features"]}
    land = next(tuple(features[ar["feature"]]["fill"][:3]) for ar in city["areas"] if ar["kind"] == "urban")
    mpp = 2.0 ** (18 - level)

    def screen(p):
        return (width / 2.0 + (p[0] - cx) / mpp, height / 2.0 - (p[1] - cy) / mpp)

    def near(c, want, tol=8):
        return all(abs(int(c[i]) - want[i]) <= tol for i in range(3))

    colours = set(bytes(pixel(x, y)) for y in range(0, height, 7) for x in range(0, width, 7))
    if len(colours) < 3:
        print("FAIL: the picture is blank (%d colours)" % len(colours))
        return 1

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
    if failures:
        print("FAIL: " + "; ".join(failures))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
