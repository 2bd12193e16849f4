"""Real-time traffic of the demo city: traffic tile packages made from the
city's roads, and traffic event answers.

Traffic package (one answer to a tile request):
  0: "ZORQA" zero-padded to 32 bytes | 32: u16 format 10 | 34: s16 refresh
  interval in minutes | 36: u16 N | 38: N u32 record offsets from the start
  of the answer; then the records.
Record (one tile):
  0 u16 shape tag | 2 u16 spare | 4 u16 bits per state (2 or 4) | 6 u32 state
  tag | 10 u32 arrival time (the receiver overwrites it) | 14 s32 min x |
  18 s32 min y | 22 s32 max x | 26 s32 max y | 30 u16 M pieces | 32 u32 A state
  bytes | 36 u32 B shape bytes (0xFFFFFFFF: none) | 40 state part | shape part
State part: M values of the bits per state, packed from each byte's most
significant bits down.  Shape part: M s16 piece lengths, then the pieces: a
u32 style value, then (x, y) s16 points in tile units from the tile's left and
bottom sides.

Pieces of a tile are the runs of at least two consecutive road points inside
its bound; a piece's style value is its road class's base (ROAD_BASE), to which
the reader adds the piece's state, and its state at step s is (k + s) mod
min(2^bits, STATES) for piece k, so that every base plus state has a record in
the traffic style (styles.py builds those records from the same table).  Tiles
whose column and line add up to an even number use 2-bit states, the others
4-bit states.  Events carry the styles of the traffic style's event icons
(EVENT_STYLES).

Event answer (UTF-8 JSON): {"result": "0", "time": T, "city_code": "C",
"content": [events], "Interval": "4"}, or {"result": "1"} when the request
named the list's time already.  Events lie inside the city's bound.
"""

import json
import struct

MAGIC = b"ZORQA"
# Road class (feature id) -> base style value; states 1 smooth, 2 slow, 3 jammed, 4 blocked, and 0
# (no data), which the style does not draw.
ROAD_BASE = {101: 610, 102: 620, 103: 630}
STATES = 5
EVENT_STYLES = (650, 651, 652, 653)
FORMAT = 10
NONE = 0xFFFFFFFF


def pack_states(states, bits):
    out = bytearray((len(states) * bits + 7) // 8)
    per = 8 // bits
    for k, v in enumerate(states):
        shift = 8 - bits * (k % per + 1)
        out[k // per] |= (v & ((1 << bits) - 1)) << shift
    return bytes(out)


def shape_part(pieces):
    bodies = []
    for style, points in pieces:
        b = struct.pack("<I", style) + b"".join(struct.pack("<hh", x, y) for x, y in points)
        bodies.append(b)
    return b"".join(struct.pack("<h", len(b)) for b in bodies) + b"".join(bodies)


def make_record(bound, pieces, states, bits, shape_tag, state_tag, with_shape=True, with_states=True):
    """bound: (min x, min y, max x, max y); pieces: [(style, [(x, y), ...])]."""
    a_part = pack_states(states, bits) if with_states else b""
    b_part = shape_part(pieces) if with_shape else b""
    head = struct.pack("<HHHIIiiiiHII", shape_tag, 0, bits, state_tag, 0, bound[0], bound[1], bound[2],
                       bound[3], len(pieces), len(a_part) if with_states else NONE,
                       len(b_part) if with_shape else NONE)
    return head + a_part + b_part


def make_package(records, interval, announced=None):
    n = len(records) if announced is None else announced
    head = MAGIC.ljust(32, b"\0") + struct.pack("<Hhh", FORMAT, interval, n)
    at = len(head) + 4 * len(records)
    offsets = b""
    for r in records:
        offsets += struct.pack("<I", at)
        at += len(r)
    return head + offsets + b"".join(records)


def pieces_of(roads, bound):
    """Road pieces inside a bound (left, top, right, bottom) in tile units."""
    left, top, right, bottom = bound
    pieces = []
    for r in roads:
        run = []
        for p in list(r["points"]) + [None]:
            inside = p is not None and left <= p[0] <= right and bottom <= p[1] <= top
            if inside:
                run.append((int(p[0]) - left, int(p[1]) - bottom))
            if not inside:
                base = ROAD_BASE.get(int(r["feature"]))
                if base is not None and len(run) >= 2:
                    pieces.append((base, run))
                run = []
    return pieces


def bits_of(col, line):
    return 2 if (col + line) % 2 == 0 else 4


def shape_tag_of(col, line):
    return 1 + (col * 7 + line * 3) % 1000


def states_of(count, bits, step):
    return [(k + step) % min(1 << bits, STATES) for k in range(count)]


def events(city_id, bound, count=3):
    left, top, right, bottom = bound
    out = []
    for i in range(count):
        x = left + (right - left) * (i + 1) // (count + 1)
        y = bottom + (top - bottom) * (i + 1) // (count + 1)
        out.append({"title": "事故%d" % (i + 1), "des": "%d号路段施工，请绕行" % (city_id * 10 + i),
                    "geo": "1|%d.5,%d.25" % (x, y), "type": str(1 + i % 3), "style": EVENT_STYLES[i % len(EVENT_STYLES)],
                    "starttime": 1700000000 + i * 60, "endtime": 1700003600 + i * 60})
    return out


def event_answer(city_id, bound, time, asked_time, interval_minutes=4):
    if asked_time is not None and asked_time == str(time):
        return json.dumps({"result": "1"}).encode("utf-8")
    doc = {"result": "0", "time": time, "city_code": str(city_id), "content": events(city_id, bound),
           "Interval": str(interval_minutes)}
    return json.dumps(doc, ensure_ascii=False).encode("utf-8")


def tile_styles(roads, rid, step, rows):
    """The style values (base + state) of a tile's pieces at a state step, sorted, with its shape tag."""
    head = rid.split(",")[0].split("_")
    col, line, level = (int(p) for p in head)
    side = next(r[3] for r in rows if r[0] <= level <= r[1])
    pieces = pieces_of(roads, (col * side, (line + 1) * side, (col + 1) * side, line * side))
    bits = bits_of(col, line)
    states = states_of(len(pieces), bits, step)
    return {"styles": sorted(p[0] + s for p, s in zip(pieces, states)), "shape_tag": shape_tag_of(col, line),
            "bits": bits}


def add_cli(sub):
    p = sub.add_parser("its", help="what a traffic tile holds at a state step")
    p.add_argument("--city", required=True, help="folder with city.json")
    p.add_argument("--rid", required=True)
    p.add_argument("--step", type=int, default=0)

    def run(a):
        import grid
        with open(a.city + "/city.json", encoding="utf-8") as f:
            roads = json.load(f)["roads"]
        print(json.dumps(tile_styles(roads, a.rid, a.step, grid.ITS_ROWS)))

    p.set_defaults(run=run)
