"""Offline city packages: one file that holds every vector tile of a city (or,
for the national package, of the country at coarse levels) behind a four-level
index, as the map service hands them out.

File (little-endian):
  header, 256 bytes: MD5 text (32; of the file from offset 32, or of three
    204800-byte samples at 32, length // 2 and length - 204800 when the file is
    longer than 32 + 1 MiB), 20 kept bytes, city id, format mark 1000, version,
    magic "ZORQA\\0" in 32 bytes, city bound and data bound (each left, bottom,
    right, top), smallest and largest level (u16), layer count L, then L layer
    records (head offset u32, data level u16, level count u16) from the finest
    band to the coarsest;
  layer head, 64 bytes: block sets, blocks, parcels and entities across and
    down (8 bytes), a stored word, block set count, data offset;
  layer data: one offset per block set; block set, block and parcel records:
    one offset per cell.  0xFFFFFFFF marks a cell without data, a parcel entry
    0 an empty tile;
  entity records: the stored tile record (mark 1000, raw length, stored length
    0 for raw, else the zlib stream).

The data bound is the union of the coarsest band's tiles over the city, so it
lies on every band's grid; each band divides it so that one entity is exactly
one engine tile of its row.  Tiles of the bound that the city does not reach
are holes, except the first one of each band, which is stored as an empty
tile; entities alternate between raw and zlib.

  mapgen.py vmp --city DIR --out DIR [--national] [--variant V] [--pad N]
      Writes OUT/<pinyin>.dat (yunhu, or quanguo with --national) and prints
      {"file", "md5", "length", "city_id", "version", "bound", "data_bound",
       "tiles": [{"cid", "row", "bound", "state": raw|zlib|empty}],
       "holes": [{"row", "bound"}]}.
      Variants: big (padded past 1 MiB), badmd5, mark999, bound (left equals
      right), div0 (a division byte 0), finegrid (the coarsest layer cut into cells of about
      one unit over the national square: divisions 127 x 6, 4, 4).  --pad adds N bytes of padding.
"""

import hashlib
import json
import os
import struct

import cfg as cfg_mod
import grid
import records

HEADER = 256
LAYER_HEAD = 64
MARK = 1000
MAGIC = b"ZORQA\0"
SAMPLE = 204800
WHOLE_LIMIT = 32 + 1048576
NO_DATA = 0xFFFFFFFF

CITY_ROWS = [0, 1, 2, 3]            # levels 16-20, 13-15, 12, 11
NATIONAL_ROWS = list(range(4, 12))  # levels 10 down to 3


def md5_text(data):
    if len(data) > WHOLE_LIMIT:
        n = len(data)
        sample = data[32:32 + SAMPLE] + data[n // 2:n // 2 + SAMPLE] + data[n - SAMPLE:]
        return hashlib.md5(sample).hexdigest()
    return hashlib.md5(data[32:]).hexdigest()


def _split(n):
    """Four division factors (entities, parcels, blocks, block sets) of a power
    of two, spread so that no index record grows large."""
    k = n.bit_length() - 1
    if n != 1 << k:
        raise ValueError("tiles across must be a power of two")
    f = [0, 0, 0, 0]
    i = 0
    while k:
        f[i % 4] += 1
        k -= 1
        i += 1
    return [1 << e for e in f]  # entity, parcel, block, block set


def _indices(tx, ty, f):
    e, p, b, _ = f
    ex, px, bx, sx = tx % e, (tx // e) % p, (tx // (e * p)) % b, tx // (e * p * b)
    ey, py, by, sy = ty % e, (ty // e) % p, (ty // (e * p)) % b, ty // (e * p * b)
    return sy * f[3] + sx, by * b + bx, py * p + px, ey * e + ex


class _Writer:
    def __init__(self):
        self.buf = bytearray(HEADER)

    def at(self):
        return len(self.buf)

    def put(self, data):
        off = len(self.buf)
        self.buf += data
        return off


def build(city_dir, national=False, variant=None, pad=0, version=1):
    with open(os.path.join(city_dir, "city.json"), encoding="utf-8") as fp:
        c = json.load(fp)
    rows = NATIONAL_ROWS if national else CITY_ROWS
    coarsest = rows[-1]
    side = grid.map_row_side(coarsest)
    l, t, r, b = c["bound"]
    wl, wb = grid.WORLD[0], grid.WORLD[3]
    dl = l - (l - wl) % side
    db = b - (b - wb) % side
    dr = r + (-(r - wl)) % side
    dt = t + (-(t - wb)) % side
    across = (dr - dl) // side
    down = (dt - db) // side
    n = 1
    while n < max(across, down):
        n *= 2
    dr, dt = dl + n * side, db + n * side
    by_row = {}
    for tile in c["tiles"]:
        by_row.setdefault(tile["row"], []).append(tile)

    w = _Writer()
    layer_records = []
    manifest_tiles, holes = [], []
    serial = 0
    for row in rows:
        lo, hi, data_level = grid.MAP_ROWS[row][:3]
        tside = grid.map_row_side(row)
        count = (dr - dl) // tside
        f = _split(count)
        div = [f[3], f[3], f[2], f[2], f[1], f[1], f[0], f[0]]
        if variant == "div0" and row == rows[0]:
            div[4] = 0
        have = {}
        for tile in by_row.get(row, []):
            tl, tt, tr, tb = tile["bound"]
            if dl <= tl < dr and db <= tb < dt:
                have[((tl - dl) // tside, (tb - db) // tside)] = tile
        # cells[bset][block][parcel][entity] = offset of the entity record (or 0 / NO_DATA)
        cells = {}
        first_hole = True
        for tx in range(count):
            for ty in range(count):
                bound = [dl + tx * tside, db + (ty + 1) * tside, dl + (tx + 1) * tside, db + ty * tside]
                s, bl, pa, en = _indices(tx, ty, f)
                tile = have.get((tx, ty))
                if tile is None:
                    if first_hole:
                        first_hole = False
                        cells.setdefault(s, {}).setdefault(bl, {}).setdefault(pa, {})[en] = 0
                        manifest_tiles.append({"cid": None, "row": row, "bound": bound, "state": "empty"})
                    else:
                        holes.append({"row": row, "bound": bound})
                    continue
                with open(os.path.join(city_dir, "tiles", tile["cid"] + ".bin"), "rb") as fp:
                    entity = fp.read()
                packed = serial % 2 == 1
                serial += 1
                rec = records.make_record(entity, version, pack=packed)
                state = "zlib" if struct.unpack_from("<I", rec, 12)[0] else "raw"
                off = w.put(rec)
                cells.setdefault(s, {}).setdefault(bl, {}).setdefault(pa, {})[en] = off
                manifest_tiles.append({"cid": tile["cid"], "row": row, "bound": bound, "state": state})

        def table(entries, size):
            out = [NO_DATA] * size
            for k, v in entries.items():
                out[k] = v
            return struct.pack("<%dI" % size, *out)

        bset_offsets = {}
        for s, blocks in cells.items():
            block_offsets = {}
            for bl, parcels in blocks.items():
                parcel_offsets = {}
                for pa, ents in parcels.items():
                    parcel_offsets[pa] = w.put(table(ents, f[0] * f[0]))
                block_offsets[bl] = w.put(table(parcel_offsets, f[1] * f[1]))
            bset_offsets[s] = w.put(table(block_offsets, f[2] * f[2]))
        nsets = f[3] * f[3]
        data = table(bset_offsets, nsets)
        head_off = w.at()
        data_off = head_off + LAYER_HEAD
        if variant == "finegrid" and row == coarsest:
            # Cells of about one unit over the national square: six division bytes of 127 and
            # 4 x 4 entities, every block set absent. Legal by the header's rules, useless to a lookup.
            div = [127] * 6 + [4, 4]
            nsets = 127 * 127
            data = table({}, nsets)
        head = bytes(div) + struct.pack("<iII", 0, nsets, data_off)
        head += bytes(LAYER_HEAD - len(head))
        w.put(head)
        w.put(data)
        layer_records.append((head_off, data_level, hi - lo + 1))

    if pad or variant == "big":
        w.put(bytes((i * 7) & 0xFF for i in range(pad or (1 << 20) + 4096)))

    if variant == "finegrid":
        nside = grid.map_row_side(NATIONAL_ROWS[-1])
        dl, db = l - (l - wl) % nside, b - (b - wb) % nside
        dr, dt = dl + nside, db + nside

    city_id = cfg_mod.NATIONAL_ID if national else cfg_mod.DEMO_ID
    levels = [grid.MAP_ROWS[row][:2] for row in rows]
    smallest = min(lv[0] for lv in levels)
    largest = max(lv[1] for lv in levels)
    h = bytearray(HEADER)
    h[32:52] = bytes(range(1, 21))
    mark = 999 if variant == "mark999" else MARK
    struct.pack_into("<III", h, 52, city_id, mark, version)
    h[64:64 + len(MAGIC)] = MAGIC
    struct.pack_into("<4i", h, 96, l, b, r, t)
    struct.pack_into("<4i", h, 112, dl, db, dl if variant == "bound" else dr, dt)
    struct.pack_into("<HHI", h, 128, smallest, largest, len(layer_records))
    for i, (off, dlv, cnt) in enumerate(layer_records):
        struct.pack_into("<IHH", h, 136 + 8 * i, off, dlv, cnt)
    w.buf[:HEADER] = h
    digest = md5_text(bytes(w.buf))
    if variant == "badmd5":
        digest = ("0" if digest[0] != "0" else "1") + digest[1:]
    w.buf[0:32] = digest.encode("ascii")
    doc = {"md5": digest, "length": len(w.buf), "city_id": city_id, "version": version,
           "bound": [l, t, r, b], "data_bound": [dl, dt, dr, db],
           "tiles": manifest_tiles, "holes": holes}
    return bytes(w.buf), doc


def write(city_dir, out, national=False, variant=None, pad=0, version=1, name=None):
    data, doc = build(city_dir, national, variant, pad, version)
    os.makedirs(out, exist_ok=True)
    name = name or ("quanguo" if national else "yunhu")
    path = os.path.join(out, name + ".dat")
    with open(path, "wb") as fp:
        fp.write(data)
    doc["file"] = path
    return doc


def add_cli(sub):
    p = sub.add_parser("vmp", help="offline city package")
    p.add_argument("--city", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--national", action="store_true")
    p.add_argument("--variant", choices=("big", "badmd5", "mark999", "bound", "div0", "finegrid"))
    p.add_argument("--pad", type=int, default=0)
    p.add_argument("--version", type=int, default=1)
    p.add_argument("--name")

    def run(a):
        doc = write(a.city, a.out, a.national, a.variant, a.pad, a.version, a.name)
        print(json.dumps(doc, separators=(",", ":")))
    p.set_defaults(run=run)
