"""Satellite images of the demo city and the satellite tile package.

Tiles: 256 x 256 baseline JFIF images (made by cjpeg from a PPM) for every
satellite tile of LEVELS that meets the city's bound, named by the satellite
cache key "level_col_line".  Each tile is a field pattern whose colours come
from its key, so two tiles never look the same.

Package (one answer to a satellite units request):
  0: u32 start of the body area | 4: u32 n | 8 + 8i: i32 body offset in the
  area (-1: none) | 12 + 8i: i32 body length; then the area.
A length above 0 has a body (a JPEG); 0 says the service has no imagery for
the tile (the engine shows its default image); -1 that the tile is empty.

  mapgen.py sat --out DIR      writes DIR/sat/<CID>.jpg and DIR/sat.json
"""

import json
import os
import struct

import cfg as cfg_mod
import grid
import respack

LEVELS = (11, 12, 13)
SIDE = 256
NO_IMAGERY = 0
EMPTY = -1


def tile_keys(levels=LEVELS):
    rect = cfg_mod.demo_bound()
    keys = []
    for level in levels:
        keys.extend(grid.query("dom", level, rect))
    return keys


def tile_jpeg(level, col, line):
    base = ((level * 37 + col * 11 + line * 5) % 97) + 60

    def pixel(x, y):
        field = ((x // 32) + (y // 32)) % 2
        return (base // 2 + 20 * field, base + (x * 3 + line) % 40, (base // 3 + y + col) % 120)

    return respack.jpeg_of(SIDE, SIDE, pixel)


def make_package(items):
    """items: JPEG bytes, or NO_IMAGERY / EMPTY, one per tile asked for."""
    n = len(items)
    area = 8 + 8 * n
    table = bytearray()
    body = bytearray()
    for it in items:
        if isinstance(it, (bytes, bytearray)) and len(it) > 0:
            table += struct.pack("<ii", len(body), len(it))
            body += it
        else:
            table += struct.pack("<ii", -1, int(it) if not isinstance(it, (bytes, bytearray)) else 0)
    return struct.pack("<II", area, n) + bytes(table) + bytes(body)


def write(out, levels=LEVELS):
    folder = os.path.join(out, "sat")
    os.makedirs(folder, exist_ok=True)
    listing = []
    for k in tile_keys(levels):
        cid = grid.dom_cid(k)
        data = tile_jpeg(k["req_level"], k["col"], k["line"])
        with open(os.path.join(folder, cid + ".jpg"), "wb") as f:
            f.write(data)
        listing.append({"cid": cid, "rid": grid.dom_rid(k), "level": k["req_level"], "bound": k["bound"]})
    with open(os.path.join(out, "sat.json"), "w", encoding="utf-8") as f:
        json.dump({"levels": list(levels), "tiles": listing}, f)
    return listing


def add_cli(sub):
    p = sub.add_parser("sat", help="satellite tiles of the demo city")
    p.add_argument("--out", required=True)
    p.set_defaults(run=lambda a: write(a.out))
