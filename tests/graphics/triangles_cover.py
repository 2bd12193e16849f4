#!/usr/bin/env python3
"""Checks with Shapely that triangle sets cover their polygons exactly.

Input (stdin), one case per block:
  P x1 y1 x2 y2 ...        the polygon ring (not closed)
  T ax ay bx by cx cy      one line per triangle
  E                        end of the case
Prints one line per case: "ok" or "bad <reason>". Exit status 0 when all are ok.
"""
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union
from shapely.validation import make_valid

TOL = 1.0  # area units: triangle vertices are truncated to whole tile units


def check(ring, tris):
    poly = make_valid(Polygon(ring))
    triangles = [Polygon([(t[0], t[1]), (t[2], t[3]), (t[4], t[5])]) for t in tris]
    triangles = [t for t in triangles if t.area > 0]
    if not triangles:
        return "no triangles"
    union = unary_union(triangles)
    total = sum(t.area for t in triangles)
    overlap = total - union.area
    # Truncating strip vertices to whole units can move each edge by up to one unit.
    slack = TOL * poly.length
    if overlap > slack:
        return "overlap %.2f" % overlap
    diff = union.symmetric_difference(poly).area
    if diff > slack:
        return "cover differs by %.2f (polygon %.2f, union %.2f)" % (diff, poly.area, union.area)
    return None


def main():
    ring, tris, bad = None, [], 0
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "P":
            v = list(map(float, parts[1:]))
            ring = list(zip(v[0::2], v[1::2]))
            tris = []
        elif parts[0] == "T":
            tris.append(list(map(float, parts[1:])))
        elif parts[0] == "E":
            reason = check(ring, tris)
            print("ok" if reason is None else "bad " + reason)
            bad += reason is not None
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
