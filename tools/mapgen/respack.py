#!/usr/bin/env python3
"""Resource pack "ResPack.rs" of the demo city, its updates and damaged variants.

Written from the pack format alone (standard library only):

  offset 0   "RS"
  offset 2   u32 version
  offset 6   u32 compatibility id (updates are taken only with 1)
  offset 10  u32 J, length of the table
  offset 14  32 lowercase hex MD5 characters (see pack_md5)
  offset 46  J bytes of GBK JSON: {"ua": 0 whole / 1 partial, "files": [{"p", "l", "n"}]}
  offset 46+J  data area; a file's bytes lie at 46 + J + p

The pack carries the icons of the three map styles under MapRes/, TrafficRes/
and SatelliteRes/ (some with sides that are not powers of two), the road and
background textures as stacked mipmap images, the overlay styles point.sty and
line.sty, the image table imgres.cfg, the empty-satellite image
SatEmptyMap.jpeg (JFIF, made by cjpeg) and the subway table subway.cfg.

  respack.py build OUTDIR            the pack, updates/ and damaged/ variants
  respack.py pack OUT [--version V] [--ua U] [--compat C] [--no-md5] NAME=TEXT...
  respack.py read PACK               JSON description of a pack (files as hex)
  respack.py md5 PACK                the MD5 text a pack should carry
"""

import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile

HEADER = 46
WHOLE_DIGEST_LIMIT = 1048622
SAMPLE = 204800

try:
    from . import png as _png
    from . import styles as _styles
except ImportError:  # run as a script
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import png as _png
    import styles as _styles


# ---------------------------------------------------------------- pack format

def pack_md5(data):
    """MD5 text of a whole pack image: bytes 46.. for packs up to 1 MiB + 46,
    else three 204800-byte samples at 46, len // 2 and len - 204800."""
    if len(data) <= WHOLE_DIGEST_LIMIT:
        sample = data[HEADER:]
    else:
        n = len(data)
        sample = data[HEADER:HEADER + SAMPLE] + data[n // 2:n // 2 + SAMPLE] + data[n - SAMPLE:]
    return hashlib.md5(sample).hexdigest()


def make_pack(files, version=1, compat=1, ua=0, md5=True):
    """Pack image of files, a list of (name, bytes) in data order."""
    entries, data, offset = [], [], 0
    for name, blob in files:
        entries.append({"p": offset, "l": len(blob), "n": name})
        data.append(blob)
        offset += len(blob)
    table = json.dumps({"ua": ua, "files": entries}, ensure_ascii=False).encode("gbk")
    image = bytearray(b"RS" + struct.pack("<III", version, compat, len(table)) + b"\0" * 32 + table + b"".join(data))
    if md5:
        image[14:46] = pack_md5(bytes(image)).encode("ascii")
    return bytes(image)


def read_pack(image):
    """(header dict, {name: bytes}) of a pack image; raises ValueError when it is not one."""
    if len(image) < HEADER or image[:2] != b"RS":
        raise ValueError("not a resource pack")
    version, compat, j = struct.unpack_from("<III", image, 2)
    if j > len(image) - HEADER:
        raise ValueError("table longer than the file")
    table = json.loads(image[HEADER:HEADER + j].decode("gbk"))
    base = HEADER + j
    files = {}
    for e in table["files"]:
        p, length = e["p"], e["l"]
        if base + p + length > len(image):
            raise ValueError("file %s outside the pack" % e["n"])
        files[e["n"]] = image[base + p:base + p + length]
    head = {"version": version, "compat": compat, "ua": table["ua"], "md5": image[14:46].decode("latin-1"),
            "order": [e["n"] for e in table["files"]],
            "offsets": {e["n"]: e["p"] for e in table["files"]}}
    return head, files


# ---------------------------------------------------------------- images

def png(width, height, pixel, bits=32):
    """PNG (8-bit RGBA, or RGB for bits 24) of pixel(x, y) -> (r, g, b, a)."""
    n = 4 if bits == 32 else 3
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows.extend(pixel(x, y)[:n])
    return _png.write(width, height, bytes(rows), alpha=bits == 32)


def disc_icon(size, colour, ring=(0xFF, 0xFF, 0xFF, 0xFF), height=None):
    """A round marker: a coloured disc with a white ring on a clear ground."""
    h = height or size
    r = min(size, h) / 2.0

    def pixel(x, y):
        dx, dy = x + 0.5 - size / 2.0, y + 0.5 - h / 2.0
        d = (dx * dx + dy * dy) ** 0.5
        if d <= r - 3:
            return colour
        if d <= r - 0.5:
            return ring
        return (0, 0, 0, 0)

    return png(size, h, pixel)


def pin_icon(width, height, colour):
    """A map pin: a disc on top of a point, the tip at the bottom centre."""
    r = width / 2.0

    def pixel(x, y):
        dx, dy = x + 0.5 - r, y + 0.5 - r
        if dx * dx + dy * dy <= (r - 1) ** 2:
            return (0xFF, 0xFF, 0xFF, 0xFF) if dx * dx + dy * dy <= (r / 3.0) ** 2 else colour
        if y >= r and abs(dx) <= (height - y) * r / (height - r):
            return colour
        return (0, 0, 0, 0)

    return png(width, height, pixel)


def mipmap(width, level0):
    """Stacked mipmap image of a square texture: levels of width >> k one under the other,
    each at the left, width x 2 * width in all; level0(x, y, side) gives the pattern."""
    height = 2 * width
    tops, top, side = [], 0, width
    while side >= 1:
        tops.append((top, side))
        top += side
        side //= 2

    def pixel(x, y):
        for t, s in tops:
            if t <= y < t + s:
                if x < s:
                    return level0(x * width // s, (y - t) * width // s, width)
                return (0, 0, 0, 0)
        return (0, 0, 0, 0)

    return png(width, height, pixel)


def road_pattern(x, y, side):
    """Road fill across the ribbon (s runs across, t along): clear at both edges, so the border
    drawn under it with the same ribbon shows there, a soft step, then opaque white."""
    edge = min(x, side - 1 - x)
    if edge < side // 8:
        return (0xFF, 0xFF, 0xFF, 0x00)
    if edge < side // 8 + 1:
        return (0xFF, 0xFF, 0xFF, 0x90)
    return (0xFF, 0xFF, 0xFF, 0xFF)


def halo_pattern(x, y, side):
    """Road border: opaque across, fading at the very rim for a soft outline."""
    edge = min(x, side - 1 - x)
    return (0xFF, 0xFF, 0xFF, 0xFF if edge > 0 else 0x80)


def cap_pattern(x, y, side):
    dx, dy = x + 0.5 - side / 2.0, y + 0.5 - side / 2.0
    return (0xFF, 0xFF, 0xFF, 0xFF) if dx * dx + dy * dy <= (side / 2.0) ** 2 else (0xFF, 0xFF, 0xFF, 0)


def grid_pattern(x, y, side):
    line = x % (side // 4) == 0 or y % (side // 4) == 0
    return (0xE0, 0xDD, 0xD5, 0xFF) if line else (0xF2, 0xEF, 0xE9, 0xFF)


def arrow_texture(width, height, colour):
    """Road texture laid along wide roads: chevrons pointing along the road (up the image)."""
    def pixel(x, y):
        cx = abs(x + 0.5 - width / 2.0)
        v = (y + cx) % (height // 2)
        return colour if v < 3 else (0, 0, 0, 0)

    return png(width, height, pixel)


def jpeg_of(width, height, pixel):
    """JFIF bytes made by cjpeg from a PPM of pixel(x, y) -> (r, g, b)."""
    ppm = bytearray(b"P6\n%d %d\n255\n" % (width, height))
    for y in range(height):
        for x in range(width):
            ppm.extend(pixel(x, y))
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.ppm")
        with open(src, "wb") as f:
            f.write(ppm)
        out = subprocess.run(["cjpeg", "-quality", "85", src], check=True, stdout=subprocess.PIPE).stdout
    if out[6:10] != b"JFIF":
        raise RuntimeError("cjpeg did not write JFIF")
    return out


# ---------------------------------------------------------------- contents

# Overlay point styles (ids from 1 in file order): (image key, width, height, maker).
def _overlay_points():
    red, blue, green = (0xE0, 0x3C, 0x31, 0xFF), (0x2F, 0x6F, 0xD8, 0xFF), (0x2E, 0x9E, 0x4F, 0xFF)
    orange, grey, purple = (0xF0, 0x8A, 0x24, 0xFF), (0x80, 0x80, 0x80, 0xFF), (0x8E, 0x44, 0xAD, 0xFF)
    pts = []
    for i in range(1, 11):  # numbered search results
        pts.append(("marker_%d" % i, 25, 37, lambda c=red: pin_icon(25, 37, c)))
    pts.append(("marker_more", 25, 37, lambda: pin_icon(25, 37, orange)))          # 11
    pts.append(("marker_pick", 25, 37, lambda: pin_icon(25, 37, purple)))          # 12
    pts.append(("marker_generic", 25, 37, lambda: pin_icon(25, 37, grey)))         # 13
    pts.append(("bus_station", 18, 18, lambda: disc_icon(18, blue)))               # 14
    pts.append(("bus_board", 22, 22, lambda: disc_icon(22, green)))                # 15
    pts.append(("subway_board", 22, 22, lambda: disc_icon(22, blue)))              # 16
    pts.append(("route_start", 29, 40, lambda: pin_icon(29, 40, green)))           # 17
    pts.append(("route_end", 29, 40, lambda: pin_icon(29, 40, red)))               # 18
    pts.append(("route_via", 29, 40, lambda: pin_icon(29, 40, orange)))            # 19
    pts.append(("friend", 30, 30, lambda: disc_icon(30, purple)))                  # 20
    pts.append(("friend_focus", 36, 36, lambda: disc_icon(36, purple)))            # 21
    pts.append(("favourite", 26, 26, lambda: disc_icon(26, (0xF5, 0xC0, 0x1A, 0xFF))))  # 22
    pts.append(("address", 25, 37, lambda: pin_icon(25, 37, blue)))               # 23
    pts.append(("focus", 31, 45, lambda: pin_icon(31, 45, red)))                   # 24
    pts.append(("bkg_point", 10, 10, lambda: disc_icon(10, grey)))                 # 25
    pts.append(("loc_normal", 24, 24, lambda: disc_icon(24, blue)))                # 26
    pts.append(("loc_focus", 32, 32, lambda: disc_icon(32, blue)))                 # 27
    pts.append(("loc_arrow", 32, 32, lambda: disc_icon(32, (0x1E, 0x5B, 0xC6, 0xFF))))  # 28
    pts.append(("loc_arrow_focus", 40, 40, lambda: disc_icon(40, (0x1E, 0x5B, 0xC6, 0xFF))))  # 29
    pts.append(("compass", 48, 48, lambda: disc_icon(48, (0xFA, 0xFA, 0xFA, 0xFF), (0x60, 0x60, 0x60, 0xFF))))  # 30
    pts.append(("camera_speed", 24, 24, lambda: disc_icon(24, red)))               # 31
    pts.append(("camera_limit", 24, 24, lambda: disc_icon(24, orange)))            # 32
    pts.append(("camera_other", 24, 24, lambda: disc_icon(24, grey)))              # 33
    for k in range(34, 37):
        pts.append(("marker_generic", 25, 37, lambda: pin_icon(25, 37, grey)))     # 34-36
    pts.append(("turn_point", 16, 16, lambda: disc_icon(16, (0xFF, 0xFF, 0xFF, 0xFF), blue)))  # 37
    for k in range(38, 41):
        pts.append(("marker_generic", 25, 37, lambda: pin_icon(25, 37, grey)))     # 38-40
    return pts


# Overlay line styles, ids from 60 in file order: (r, g, b, weight, endcap, opacity, start, end, dash).
OVERLAY_LINES = [
    (0x3A, 0x7B, 0xD5, 6, 1, 0.9, 0, 0, 0),   # 60 generic line
    (0x2F, 0x6F, 0xD8, 6, 1, 0.9, 0, 0, 0),   # 61 bus line
    (0x5C, 0xB8, 0x5C, 4, 1, 0.9, 0, 0, 0),   # 62 bus walking part
    (0x1E, 0x8C, 0xF0, 8, 1, 0.9, 0, 1, 0),   # 63 car or walking route
    (0x80, 0x80, 0x80, 4, 1, 0.8, 0, 0, 0),   # 64
    (0x80, 0x80, 0x80, 4, 1, 0.8, 0, 0, 0),   # 65
    (0x80, 0x80, 0x80, 4, 1, 0.8, 0, 0, 0),   # 66
    (0x80, 0x80, 0x80, 4, 1, 0.8, 0, 0, 0),   # 67
    (0xFF, 0xFF, 0xFF, 10, 1, 1.0, 0, 0, 0),  # 68 route outline / focus
    (0x2F, 0x6F, 0xD8, 1, 0, 0.2, 0, 0, 0),   # 69 accuracy circle fill
    (0x80, 0x80, 0x80, 4, 1, 0.8, 0, 0, 0),   # 70
    (0x2F, 0x6F, 0xD8, 2, 0, 0.8, 0, 0, 0),   # 71 accuracy circle border
    (0x9A, 0x9A, 0x9A, 8, 1, 0.9, 0, 0, 0),   # 72 traffic unknown
    (0x3C, 0xB3, 0x4A, 8, 1, 0.9, 0, 0, 0),   # 73 smooth
    (0xF5, 0xB4, 0x00, 8, 1, 0.9, 0, 0, 0),   # 74 slow
    (0xE0, 0x2E, 0x24, 8, 1, 0.9, 0, 0, 0),   # 75 jammed
    (0xFF, 0xFF, 0xFF, 11, 1, 1.0, 0, 0, 0),  # 76-79 their focus outlines
    (0xFF, 0xFF, 0xFF, 11, 1, 1.0, 0, 0, 0),
    (0xFF, 0xFF, 0xFF, 11, 1, 1.0, 0, 0, 0),
    (0xFF, 0xFF, 0xFF, 11, 1, 1.0, 0, 0, 0),
    (0x3A, 0x7B, 0xD5, 6, 1, 0.9, 0, 0, 0),   # 80 spare
]

SUBWAY = [
    {"cityname": "演示市", "cityid": 131, "content": [
        {"name": "1号线", "abbr": "1", "uid": "line-0001", "color": "0xE4002B"},
        {"name": "2号线", "abbr": "2", "uid": "line-0002", "color": "0x0072CE"},
        {"name": "机场线", "abbr": "APM", "uid": "line-0003", "color": "0xA05EB5"},
    ]},
    {"cityname": "邻城", "cityid": 132, "content": [
        {"name": "1号线", "abbr": "1", "uid": "line-0101", "color": "0x00A651"},
    ]},
]

DEFAULT_TEXTURES = {  # top-level names the map core loads as mipmapped textures
    "background_grid.png": (64, grid_pattern),
    "road.png": (32, road_pattern),
    "roadhat.png": (32, cap_pattern),
    "roadhalo.png": (32, halo_pattern),
    "roadhalohat.png": (32, cap_pattern),
}


def demo_files():
    """(name, bytes) of every file of the demo pack, in data order."""
    files = []
    for name, (side, pattern) in DEFAULT_TEXTURES.items():
        files.append((name, mipmap(side, pattern)))
    # Map style icons: the names the style files ask for, so every icon record finds its image.
    for name, (width, height, colour) in sorted(_styles.icon_images().items()):
        if name.endswith("arrow.png"):
            files.append((name, arrow_texture(width, height, colour)))
        else:
            files.append((name, disc_icon(width, colour, height=height)))
    # Overlay images and the tables that name them.
    images, points, seen = [], [], {}
    for key, width, height, maker in _overlay_points():
        if key not in seen:
            seen[key] = len(seen) + 1
            name = "MapRes/overlay/%s.png" % key
            files.append((name, maker()))
            images.append({"id": seen[key], "src": "/" + name})
        points.append({"id": len(points) + 1, "srcID": seen[key], "width": width, "height": height})
    lines = [{"id": 60 + i, "r": r, "g": g, "b": b, "weight": w, "endcap": cap, "opacity": op,
              "startArrow": sa, "endArrow": ea, "dashstyle": dash}
             for i, (r, g, b, w, cap, op, sa, ea, dash) in enumerate(OVERLAY_LINES)]
    files.append(("point.sty", json.dumps(points, indent=1).encode("gbk")))
    files.append(("line.sty", json.dumps(lines, indent=1).encode("gbk")))
    files.append(("imgres.cfg", json.dumps(images, indent=1).encode("gbk")))
    files.append(("subway.cfg", json.dumps(SUBWAY, ensure_ascii=False, indent=1).encode("gbk")))
    files.append(("SatEmptyMap.jpeg", jpeg_of(256, 256, lambda x, y: (0x30, 0x38, 0x30) if (x // 32 + y // 32) % 2
                                               else (0x3A, 0x42, 0x3A))))
    return files


def damaged_variants(good):
    """{file name: bytes} of packs that a reader must refuse as a whole."""
    head, files = read_pack(good)
    j = struct.unpack_from("<I", good, 10)[0]
    out = {}
    out["bad_magic.rs"] = b"SR" + good[2:]
    out["table_too_long.rs"] = good[:10] + struct.pack("<I", len(good)) + good[14:]
    out["truncated.rs"] = good[:HEADER + j + 100]
    out["bad_json.rs"] = good[:HEADER] + b"{" * j + good[HEADER + j:]
    table = json.loads(good[HEADER:HEADER + j].decode("gbk"))
    table["files"][0]["p"] = len(good)  # points outside the data area
    body = json.dumps(table, ensure_ascii=False).encode("gbk")
    out["entry_outside.rs"] = good[:10] + struct.pack("<I", len(body)) + good[14:HEADER] + body + good[HEADER + j:]
    table["files"][0]["p"] = -5
    body = json.dumps(table, ensure_ascii=False).encode("gbk")
    out["entry_negative.rs"] = good[:10] + struct.pack("<I", len(body)) + good[14:HEADER] + body + good[HEADER + j:]
    out["short.rs"] = good[:20]
    md5 = bytearray(good)
    md5[14:46] = b"0" * 32
    out["bad_md5.rs"] = bytes(md5)
    out["wrong_compat.rs"] = make_pack(list(files.items()), version=head["version"] + 1, compat=2)
    return out


def build(outdir, version=1):
    files = demo_files()
    os.makedirs(outdir, exist_ok=True)
    good = make_pack(files, version=version)
    with open(os.path.join(outdir, "ResPack.rs"), "wb") as f:
        f.write(good)
    updates = os.path.join(outdir, "updates")
    os.makedirs(updates, exist_ok=True)
    changed = dict(files)
    changed["MapRes/overlay/focus.png"] = pin_icon(31, 45, (0x00, 0x99, 0x66, 0xFF))
    variants = {
        # A whole new pack of the next version.
        "whole.rs": make_pack(list(changed.items()), version=version + 1, ua=0),
        # A partial update: one changed icon and one new file; everything else comes from the installed pack.
        "partial.rs": make_pack([("MapRes/overlay/focus.png", changed["MapRes/overlay/focus.png"]),
                                 ("MapRes/overlay/new_badge.png", disc_icon(20, (0x00, 0x99, 0x66, 0xFF)))],
                                version=version + 1, ua=1),
        # Over 1 MiB, so its MD5 is taken from three samples.
        "big.rs": make_pack(list(files) + [("filler.bin", bytes((i * 7 + 3) & 0xFF for i in range(1300000)))],
                            version=version + 1, ua=0),
    }
    for name, image in variants.items():
        with open(os.path.join(updates, name), "wb") as f:
            f.write(image)
    damaged = os.path.join(outdir, "damaged")
    os.makedirs(damaged, exist_ok=True)
    for name, image in damaged_variants(good).items():
        with open(os.path.join(damaged, name), "wb") as f:
            f.write(image)
    return good


def main(argv):
    if len(argv) >= 2 and argv[0] == "build":
        build(argv[1])
        return 0
    if len(argv) >= 2 and argv[0] == "pack":
        out, opts, files = argv[1], {"version": 1, "ua": 0, "compat": 1}, []
        md5 = True
        args = iter(argv[2:])
        for a in args:
            if a in ("--version", "--ua", "--compat"):
                opts[a[2:]] = int(next(args))
            elif a == "--no-md5":
                md5 = False
            else:
                name, _, text = a.partition("=")
                files.append((name, text.encode("gbk")))
        with open(out, "wb") as f:
            f.write(make_pack(files, md5=md5, **opts))
        return 0
    if len(argv) == 2 and argv[0] == "read":
        with open(argv[1], "rb") as f:
            head, files = read_pack(f.read())
        head["files"] = {k: v.hex() for k, v in files.items()}
        print(json.dumps(head, ensure_ascii=False, sort_keys=True))
        return 0
    if len(argv) == 2 and argv[0] == "md5":
        with open(argv[1], "rb") as f:
            print(pack_md5(f.read()))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
