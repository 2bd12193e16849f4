#!/usr/bin/env python3
"""Map style files of the demo city: one table, written as mapstyle.sty (kind
102), trafficstyle.sty (103) and satellitestyle.sty (102), with a lookup list
(type, level, kind, style, section -> record) that tests compare the engine's
answers with.

Written from the style file format alone (standard library only); integers
little-endian, colours four bytes R, G, B, A:

  0   32 lowercase hex MD5 characters of bytes 64..end
  32  32 bytes, zero
  64  u32 format word (1)            68  u32 file kind (102 or 103)
  72  u8 N sections                  73  N u32 section offsets
  section: RGBA background, u8 L level tables, u32 record block offset, then
  L tables (level k + 1): u8 G, G u16 counts, then for group j its entries of
  u16 feature type and j + 1 u16 style ids
  record block: u8 K, K x (u16 count, u8 record size), records kind by kind

Sections: 0 is the normal one (the engine takes it for any screen density of
at least the section count); 1 and 2 widen lines and enlarge texts for denser
screens.  Levels 1 to 20.

  styles.py OUTDIR    the three .sty files and styles_lookup.json
"""

import hashlib
import json
import os
import struct
import sys

try:
    from . import features as F
    from . import traffic as T
except ImportError:  # run as a script
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import features as F
    import traffic as T

LEVELS = range(1, 21)
STYLE_MAP, STYLE_TRAFFIC, STYLE_SATELLITE = 0, 1, 2
STYLE_FILES = ["mapstyle.sty", "trafficstyle.sty", "satellitestyle.sty"]
FILE_KIND = [102, 103, 102]
PREFIX = ["MapRes/", "TrafficRes/", "SatelliteRes/"]
SECTION_SCALE = [1.0, 1.5, 2.0]
RECORD_SIZE = [40, 37, 6, 20, 18, 31]  # bytes of one record of kinds 0..5 (kind 0 leaves room for its name)

# Traffic tiles: a road piece's style value is its road class's base plus its
# traffic state (1 smooth, 2 slow, 3 jammed, 4 blocked; 0, no data, is not drawn),
# as the traffic generator writes them.
TRAFFIC_BASE = T.ROAD_BASE
TRAFFIC_STATE_COLOURS = {1: (0x34, 0xB0, 0x4A, 0xE6), 2: (0xF5, 0xB4, 0x00, 0xE6),
                         3: (0xE0, 0x2E, 0x24, 0xE6), 4: (0x8B, 0x10, 0x10, 0xE6)}
# Traffic event labels (point icons of the traffic style): type -> icon name, side.
TRAFFIC_EVENTS = dict(zip(T.EVENT_STYLES, [("event_accident", 28), ("event_works", 28), ("event_closure", 32),
                                           ("event_jam", 28)]))
TRAFFIC_EVENT_COLOUR = (0xE0, 0x5A, 0x1E, 0xFF)

BACKGROUND = [(0xF2, 0xEF, 0xE9, 0xFF), (0xF2, 0xEF, 0xE9, 0xFF), (0x00, 0x00, 0x00, 0x00)]
ARROW_COLOUR = (0xFF, 0xFF, 0xFF, 0x70)
ICON_SIDE = [24, 28, 20]  # POI icon sides per style: none is a power of two


def clr(rgba):
    r, g, b, a = rgba
    return r | g << 8 | b << 16 | a << 24


def level_width(w18, level, scale):
    """Road width in pixels at a level: w18 at level 18, 0.8x per level below, 1.5x above."""
    w = w18 * (0.8 ** (18 - level) if level <= 18 else 1.5 ** (level - 18)) * scale
    return max(2, min(250, int(round(w))))


def _icon_name(f, style):
    return f.icon[:-4] if f.icon.endswith(".png") else f.icon


def _records_for(f, level, style, scale):
    """Style records (kind, fields) of a feature at a level in a style, in id-list order; [] when hidden."""
    out = []
    text_level = f.label_level if f.label_level is not None else 99
    shown = level >= f.min_level
    for kind in f.dis_kinds:
        if kind == F.DIS_TEXT:
            if level < text_level:
                continue
            colour, halo, size = f.text
            if style == STYLE_SATELLITE:  # light names with a dark halo over imagery
                colour, halo = (0xFF, 0xFF, 0xFF, 0xFF), (0x20, 0x20, 0x20, 0xC0)
            grow = 1 if f.layer == F.LAYER_POINT and level >= 17 else 0
            out.append((4, dict(c1=clr(colour), c2=clr(halo), c3=0, font=int(round((size + grow) * min(scale, 1.5))),
                                opt1=0, size2=2, opt3=0)))
        elif not shown:
            continue
        elif kind == F.DIS_LINE:
            w = level_width(f.width, level, scale)
            fill, border = f.fill, f.border
            if style == STYLE_SATELLITE:
                fill = fill[:3] + (0xC8,)
            if f.key == "street" and level < 15:
                out.append((1, dict(fill=clr(fill), border=clr(border), flags=0, width=1, width2=1, opt1=0, opt2=0,
                                    tex1="", type1=0, tex2="", type2=0)))
            else:
                # Bordered road: the width byte marks a ribbon, the second width is the outer width.
                out.append((1, dict(fill=clr(fill), border=clr(border), flags=1, width=max(2, w - 2), width2=w,
                                    opt1=0, opt2=0, tex1="", type1=0, tex2="", type2=0)))
        elif kind == F.DIS_ROAD_TEXTURE:
            if level >= 16:
                out.append((5, dict(name="road_arrow", type=0, extra=clr(ARROW_COLOUR))))
        elif kind == F.DIS_SURFACE:
            if style != STYLE_SATELLITE:
                out.append((2, dict(fill=clr(f.fill))))
        elif kind == F.DIS_HOUSE:
            # Colour 1 outlines, colour 2 the roof, colour 3 the walls; height 0 keeps every building.
            roof = f.fill if style != STYLE_SATELLITE else f.fill[:3] + (0xB0,)
            outline = tuple(max(0, c - 0x30) for c in f.border[:3]) + (0xFF,)
            out.append((3, dict(height=0, scale=100, opt1=0, opt2=0, c1=clr(outline), c2=clr(roof),
                                c3=clr(f.border))))
        elif kind == F.DIS_ICON:
            out.append((0, dict(name=_icon_name(f, style), type=0)))
    return out


def _traffic_records(road_id, state, level, scale):
    road = F.BY_ID[road_id]
    if level < road.min_level or state not in TRAFFIC_STATE_COLOURS:
        return []
    w = max(2, level_width(road.width, level, scale) - 2)
    # Unbordered plain ribbon over the default road texture.
    return [(1, dict(fill=clr(TRAFFIC_STATE_COLOURS[state]), border=0, flags=0x10, width=w, width2=w, opt1=0,
                     opt2=0, tex1="", type1=0, tex2="", type2=0))]


def table(style, section):
    """{level: {type: [(kind, fields)]}} of one style and section."""
    scale = SECTION_SCALE[section]
    out = {}
    for level in LEVELS:
        types = {}
        for f in F.FEATURES:
            recs = _records_for(f, level, style, scale)
            if recs:
                types[f.id] = recs
        if style == STYLE_TRAFFIC:
            for road_id, base in TRAFFIC_BASE.items():
                for state in TRAFFIC_STATE_COLOURS:
                    recs = _traffic_records(road_id, state, level, scale)
                    if recs:
                        types[base + state] = recs
            if level >= 10:
                for t, (name, _side) in TRAFFIC_EVENTS.items():
                    types[t] = [(0, dict(name=name, type=0))]
        out[level] = types
    return out


def icon_images():
    """{pack file name: (width, height, RGBA)} of every image the style files name."""
    out = {}
    for style in (STYLE_MAP, STYLE_TRAFFIC, STYLE_SATELLITE):
        for f in F.FEATURES:
            if f.icon:
                colour = f.text[0] if f.text else (0x55, 0x55, 0x55, 0xFF)
                out[PREFIX[style] + _icon_name(f, style) + ".png"] = (ICON_SIDE[style], ICON_SIDE[style], colour)
        out[PREFIX[style] + "road_arrow.png"] = (16, 32, ARROW_COLOUR)
    for name, side in TRAFFIC_EVENTS.values():
        out[PREFIX[STYLE_TRAFFIC] + name + ".png"] = (side, side, TRAFFIC_EVENT_COLOUR)
    return out


def _record_bytes(kind, sid, r):
    size = RECORD_SIZE[kind]
    if kind in (0, 5):
        name = r["name"].encode("gbk")
        room = size - 3 if kind == 0 else 24
        if len(name) >= room:
            raise ValueError("image name too long: %s" % r["name"])
        body = struct.pack("<HB", sid, r["type"]) + name + b"\0"
        body += b"\0" * (size - len(body))
        if kind == 5:
            body = body[:27] + struct.pack("<I", r["extra"])
        return body
    if kind == 1:
        t1, t2 = r["tex1"].encode("gbk"), r["tex2"].encode("gbk")
        if len(t1) > 9 or len(t2) > 9:
            raise ValueError("texture name too long")
        return (struct.pack("<HII5B", sid, r["border"], r["fill"], r["flags"], r["width"], r["width2"], r["opt1"],
                            r["opt2"]) + t1.ljust(10, b"\0") + bytes([r["type1"]]) + t2.ljust(10, b"\0")
                + bytes([r["type2"]]))
    if kind == 2:
        return struct.pack("<HI", sid, r["fill"])
    if kind == 3:
        return struct.pack("<HHHBBIII", sid, r["height"], r["scale"], r["opt1"], r["opt2"], r["c1"], r["c2"], r["c3"])
    return struct.pack("<HIII4B", sid, r["c1"], r["c2"], r["c3"], r["font"], r["opt1"], r["size2"], r["opt3"])


def _section_bytes(style, section, start):
    """Bytes of one section placed at file offset start, and its (level, type, kind, record) lookups."""
    levels = table(style, section)
    ids, records = {}, {k: [] for k in range(6)}
    lookups = []

    def sid_of(kind, r):
        key = (kind, json.dumps(r, sort_keys=True))
        if key not in ids:
            ids[key] = len(ids) + 1
            records[kind].append((ids[key], r))
        return ids[key]

    tables = bytearray()
    for level in LEVELS:
        groups = {}
        for t in sorted(levels[level]):
            recs = levels[level][t]
            groups.setdefault(len(recs), []).append((t, [sid_of(k, r) for k, r in recs]))
            for k, r in recs:
                lookups.append((level, t, k, r))
        g = max(groups) if groups else 0
        tables += bytes([g]) + b"".join(struct.pack("<H", len(groups.get(j + 1, []))) for j in range(g))
        for j in range(g):
            for t, sids in groups.get(j + 1, []):
                tables += struct.pack("<H%dH" % len(sids), t, *sids)
    head_len = 9
    block_at = start + head_len + len(tables)
    block = bytearray([6])
    for kind in range(6):
        block += struct.pack("<HB", len(records[kind]), RECORD_SIZE[kind])
    for kind in range(6):
        for sid, r in records[kind]:
            block += _record_bytes(kind, sid, r)
    section = bytes(BACKGROUND[style]) + bytes([len(LEVELS)]) + struct.pack("<I", block_at) + bytes(tables) + bytes(block)
    return section, lookups


def style_file(style):
    """(file bytes, lookups) of one map style, lookups as dicts of the lookup list."""
    n = len(SECTION_SCALE)
    body = bytearray()
    offsets, lookups = [], []
    at = 73 + 4 * n
    for section in range(n):
        data, found = _section_bytes(style, section, at + len(body))
        offsets.append(at + len(body))
        body += data
        for level, t, kind, r in found:
            lookups.append(dict(style=style, section=section, level=level, type=t, kind=kind,
                                record=_engine_view(style, kind, r)))
    tail = struct.pack("<II", 1, FILE_KIND[style]) + bytes([n]) + b"".join(struct.pack("<I", o) for o in offsets)
    tail += bytes(body)
    digest = hashlib.md5(tail).hexdigest().encode("ascii")
    return digest + b"\0" * 32 + tail, lookups


def _engine_view(style, kind, r):
    """The record as the engine exposes it: image names with folder and suffix."""
    out = dict(r)

    def name(n, t):
        if not n:
            return ""
        return PREFIX[style] + n + (".png" if t == 0 else ".gif" if t == 1 else "")

    if kind in (0, 5):
        out["name"] = name(r["name"], r["type"])
        out.setdefault("extra", 0)
        del out["type"]
    if kind == 1:
        out["tex1"], out["tex2"] = name(r["tex1"], r["type1"]), name(r["tex2"], r["type2"])
        del out["type1"], out["type2"]
    return out


def build(outdir):
    os.makedirs(outdir, exist_ok=True)
    lookups = []
    for style, name in enumerate(STYLE_FILES):
        data, found = style_file(style)
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        lookups += found
    backgrounds = {str(s): list(BACKGROUND[s]) for s in range(3)}
    with open(os.path.join(outdir, "styles_lookup.json"), "w") as f:
        json.dump({"backgrounds": backgrounds, "sections": len(SECTION_SCALE), "lookups": lookups}, f)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    build(sys.argv[1])
