"""Byte forms of tile entities: the writer that lays out a generated tile and
the object encoders it uses.

An entity is given as a list of layers, each (layer kind, sets), each set
(style id, objects).  Objects are dicts by layer kind:
  3  point label  {mask, x, y, uid_a, uid_b, rank, nibbles, name}
  4  line         {mask, points: [(x, y), ...]}
  5  road name    {mask, attr, name, parts: [line object, ...]}
  7  surface      {mask, points}
  8  building     {mask, height, points}
  9  image        {mask, x, y, type, png}
Road-name parts are the line objects themselves (of a line layer written
earlier in the same entity); the writer turns them into absolute record offsets
and lengths.  Names are str and are written as UTF-16LE without a terminator.
"""

import struct


def name_bytes(name):
    return name.encode("utf-16-le", "surrogatepass")


def _points(points):
    return b"".join(struct.pack("<HH", x, y) for x, y in points)


def encode_object(kind, o, part_refs=None):
    if kind == 3:
        return (struct.pack("<BiiIIHB", o["mask"], o["x"], o["y"], o["uid_b"], o["uid_a"],
                            o["rank"], o["nibbles"]) + name_bytes(o["name"]))
    if kind in (4, 7):
        return struct.pack("<B", o["mask"]) + _points(o["points"])
    if kind == 8:
        return struct.pack("<HB", o["height"], o["mask"]) + _points(o["points"])
    if kind == 9:
        png = o["png"]
        return struct.pack("<BHHI", o["mask"], o["x"], o["y"],
                           (len(png) << 4) | (o.get("type", 0) & 15)) + png
    if kind == 5:
        refs = part_refs if part_refs is not None else [(0, 0)] * len(o["parts"])
        table = b"".join(struct.pack("<IH", off, ln) for off, ln in refs)
        return (struct.pack("<BHb", o["mask"], o.get("attr", 0), len(refs))
                + name_bytes(o["name"]) + table)
    raise ValueError("no byte form for kind %d" % kind)


def write_entity(layers):
    """Record bytes of an entity (layer order and set order as given).  Set
    bodies follow in table order, since each body ends where the next one in
    the table starts; road-name parts must name lines of earlier layers."""
    nsets = sum(len(sets) for _, sets in layers)
    head = bytearray([len(layers)])
    for kind, sets in layers:
        head += struct.pack("<Hb", len(sets), kind)
    pos = len(head) + 8 * nsets
    offsets = {}      # id(line object) -> (offset, length)
    table = bytearray()
    bodies = []
    for kind, sets in layers:
        for style, objs in sets:
            if kind == 5:
                blobs = [encode_object(5, o, [offsets[id(p)] for p in o["parts"]]) for o in objs]
            else:
                blobs = [encode_object(kind, o) for o in objs]
            if len(blobs) > 0xFFFF or any(len(b) > 0xFFFF for b in blobs):
                raise ValueError("set too large for its 16-bit sizes")
            obj_pos = pos + 2 + 2 * len(blobs)
            if kind == 4:
                for o, b in zip(objs, blobs):
                    offsets[id(o)] = (obj_pos, len(b))
                    obj_pos += len(b)
            body = struct.pack("<H", len(blobs)) + b"".join(
                struct.pack("<H", len(b)) for b in blobs) + b"".join(blobs)
            table += struct.pack("<II", style, pos)
            bodies.append(body)
            pos += len(body)
    return bytes(head) + bytes(table) + b"".join(bodies)
