#!/usr/bin/env python3
"""Reference answers for the geometry tests, from third-party libraries.

Reads commands from standard input, one a line, and answers each with one line:
  simplify TOL x0 y0 x1 y1 ...      -> the simplified polyline's coordinates (Douglas-Peucker)
  sphere R lon1 lat1 lon2 lat2      -> great-circle distance in metres on a sphere of radius R
  b64enc HEX                        -> Base64 of the bytes
  b64dec TEXT                       -> hexadecimal of the decoded bytes
"""
import base64
import sys

from geographiclib.geodesic import Geodesic
from shapely.geometry import LineString

spheres = {}

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    cmd = f[0]
    if cmd == "simplify":
        tol = float(f[1])
        v = [float(x) for x in f[2:]]
        pts = list(zip(v[0::2], v[1::2]))
        out = LineString(pts).simplify(tol, preserve_topology=False)
        print(" ".join("%d %d" % (round(x), round(y)) for x, y in out.coords))
    elif cmd == "sphere":
        r = float(f[1])
        g = spheres.setdefault(r, Geodesic(r, 0.0))
        lon1, lat1, lon2, lat2 = (float(x) for x in f[2:6])
        print("%.6f" % g.Inverse(lat1, lon1, lat2, lon2)["s12"])
    elif cmd == "b64enc":
        print(base64.b64encode(bytes.fromhex(f[1])).decode("ascii"))
    elif cmd == "b64dec":
        print(base64.b64decode(f[1]).hex())
    else:
        print("?")
    sys.stdout.flush()
