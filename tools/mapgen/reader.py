"""Reader of tile entity records into a JSON-ready dump.

It decodes a record the way the engine's tile reader must, with the checks
that keep hostile input from reading outside the record:
  - the layer heads and every set table entry must end within the record;
  - a layer kind other than 3, 4, 5, 7, 8 or 9 fails; a set count with its top
    bit set counts as 0 sets;
  - a set body runs to the next set's offset (the last to the record's end); a
    body ending before its offset or past the record fails, and its objects must
    fill it exactly;
  - a point label needs 20 bytes; a name longer than 45 bytes keeps 22 units;
  - a road-name label whose name length (size - 4 - 6n) is negative, or whose
    part count is negative, fails; a part's offset + length is checked against
    the record without wrapping; a label whose parts cannot be attached is
    released and stays in its set as {"released": 1};
  - an image needs 9 + L bytes (L = type-and-length word / 16), must decode as
    a PNG and may not exceed 2048 pixels on a side.

Dump (one JSON object):
  {"ok": 1, "length": n, "layers": [{"kind", "count", "sets": [
      {"kind", "style", "objects": [...]}]}]}
  or {"ok": 0, "error": text} when the record fails.
Objects by kind:
  3 {"mask", "x", "y", "uid_a", "uid_b", "rank", "nibbles", "cls1", "cls2", "name"}
    (with screen 0; with screen 1 or 2 only the labels meant for that screen
    are listed and carry "cls" instead of "cls1"/"cls2")
  4 {"mask", "points"}           7 {"mask", "points"}
  8 {"mask", "height", "points"} points are flat [x0, y0, x1, y1, ...]
  5 {"mask", "attr", "count", "name", "parts": [{"mask", "points"}, ...]}
  9 {"mask", "x", "y", "word", "width", "height", "bpp", "size", "md5"}
    (md5: hex digest of the decoded pixel rows)
Names are the 23-unit name field with trailing zero units removed.
"""

import hashlib
import struct

import png

MAX_IMAGE_SIDE = 2048
LAYER_KINDS = (3, 4, 5, 7, 8, 9)

_U8 = struct.Struct("<B")
_U16 = struct.Struct("<H")
_U32 = struct.Struct("<I")
_HEAD = struct.Struct("<Hb")
_ENTRY = struct.Struct("<II")
_POINT3 = struct.Struct("<BiiIIHB")
_LABEL5 = struct.Struct("<BHb")
_PART = struct.Struct("<IH")
_IMAGE = struct.Struct("<BHHI")


class ReadError(ValueError):
    pass


def _name(field):
    units = list(struct.unpack("<23H", field))
    while units and units[-1] == 0:
        units.pop()
    return struct.pack("<%dH" % len(units), *units).decode("utf-16-le", "surrogatepass")


def _points(data, start, end):
    n = (end - start) // 4
    return list(struct.unpack_from("<%dH" % (2 * n), data, start)), 4 * n


def _line(data, start, size):
    """A line (or surface) of size bytes at start: (object, consumed)."""
    pts, used = _points(data, start + 1, start + size)
    return {"mask": data[start], "points": pts}, 1 + used


def _cls(nibble):
    return nibble & 7 if nibble & 8 else 255


def read_object(kind, data, start, size, screen):
    """(dump, consumed) of one object; raises ReadError."""
    if size == 0:
        raise ReadError("object of size 0")
    if kind == 4 or kind == 7:
        return _line(data, start, size)
    if kind == 8:
        if size < 3:
            raise ReadError("building shorter than its head")
        height, mask = struct.unpack_from("<HB", data, start)
        pts, used = _points(data, start + 3, start + size)
        return {"mask": mask, "height": height, "points": pts}, 3 + used
    if kind == 3:
        if size < 20:
            raise ReadError("point label shorter than 20 bytes")
        mask, x, y, b, a, rank, nib = _POINT3.unpack_from(data, start)
        field = bytearray(46)
        nlen = size - 20
        if nlen <= 45:
            field[:nlen] = data[start + 20:start + size]
        else:
            field[:46] = data[start + 20:start + 66]
            field[44] = field[45] = 0
        o = {"mask": mask, "x": x, "y": y, "uid_a": a, "uid_b": b, "rank": rank,
             "nibbles": nib}
        lo, hi = _cls(nib & 15), _cls(nib >> 4)
        if screen == 0:
            o["cls1"], o["cls2"] = lo, hi
        else:
            o["cls"] = lo if screen == 1 else hi
        o["name"] = _name(bytes(field))
        return o, size
    if kind == 5:
        if size < 4:
            raise ReadError("road-name label shorter than 4 bytes")
        mask, attr, n = _LABEL5.unpack_from(data, start)
        if n < 0:
            raise ReadError("negative part count")
        nlen = size - 4 - 6 * n
        if nlen < 0:
            raise ReadError("negative road-name length")
        field = bytearray(46)
        keep = min(nlen, 46)
        field[:keep] = data[start + 4:start + 4 + keep]
        o = {"mask": mask, "attr": attr, "count": n, "name": _name(bytes(field)),
             "_table": start + size - 6 * n}
        return o, size
    if kind == 9:
        if size < 9:
            raise ReadError("image shorter than 9 bytes")
        mask, x, y, word = _IMAGE.unpack_from(data, start)
        L = word >> 4
        if 9 + L > size:
            raise ReadError("image bytes past the object")
        blob = data[start + 9:start + 9 + L]
        hs = png.header_size(blob)
        if hs is not None and (hs[0] > MAX_IMAGE_SIDE or hs[1] > MAX_IMAGE_SIDE):
            raise ReadError("image larger than 2048 pixels a side")
        try:
            w, h, bpp, pixels = png.read(blob)
        except png.PngError as e:
            raise ReadError("image: %s" % e)
        if w > MAX_IMAGE_SIDE or h > MAX_IMAGE_SIDE:
            raise ReadError("image larger than 2048 pixels a side")
        return ({"mask": mask, "x": x, "y": y, "word": word, "width": w, "height": h,
                 "bpp": bpp, "size": len(pixels), "md5": hashlib.md5(pixels).hexdigest()},
                9 + L)
    raise ReadError("no object of kind %d" % kind)


def _attach(label, data, length):
    """Decode the parts of a road-name label; False when they cannot be."""
    n = label["count"]
    if length == 0 or n <= 0:
        return False
    parts = []
    t = label["_table"]
    for i in range(n):
        off, ln = _PART.unpack_from(data, t + 6 * i)
        if ln == 0 or off + ln > length:
            return False
        part, used = _line(data, off, ln)
        if used != ln:
            return False
        parts.append(part)
    label["parts"] = parts
    return True


def read_set(kind, style, data, start, end, screen):
    size = end - start
    if size == 0:
        raise ReadError("empty set body")
    if size < 2:
        raise ReadError("set body shorter than its count")
    n = _U16.unpack_from(data, start)[0]
    objs = []
    s = {"kind": kind, "style": style, "objects": objs}
    if n == 0:
        return s, 2
    if 2 + 2 * n > size:
        raise ReadError("size table past the set body")
    sizes = struct.unpack_from("<%dH" % n, data, start + 2)
    pos = start + 2 + 2 * n
    for sz in sizes:
        if pos + sz > end:
            raise ReadError("object past the set body")
        o, used = read_object(kind, data, pos, sz, screen)
        if used != sz:
            raise ReadError("object of kind %d does not fill its size" % kind)
        pos += sz
        if kind == 3 and screen != 0 and o["cls"] == 255:
            continue
        objs.append(o)
    return s, pos - start


def read_entity(data, screen=0):
    """Dump of a record (bytes); raises ReadError on failure."""
    length = len(data)
    if length == 0:
        raise ReadError("empty record")
    nlayers = data[0]
    if 1 + 3 * nlayers > length:
        raise ReadError("layer heads past the record")
    layers = []
    for i in range(nlayers):
        count, kind = _HEAD.unpack_from(data, 1 + 3 * i)
        if kind not in LAYER_KINDS:
            raise ReadError("layer kind %d" % kind)
        if count & 0x8000:
            count = 0
        layers.append({"kind": kind, "count": count, "sets": []})
    if nlayers == 0:
        return {"ok": 1, "length": length, "layers": []}
    pos = 1 + 3 * nlayers
    entries = []
    for layer in layers:
        for _ in range(layer["count"]):
            if pos + 8 > length:
                raise ReadError("set table entry past the record")
            entries.append(_ENTRY.unpack_from(data, pos))
            pos += 8
    ends = [e[1] for e in entries[1:]] + [length]
    k = 0
    for layer in layers:
        kind = layer["kind"]
        for _ in range(layer["count"]):
            style, off = entries[k]
            end = ends[k]
            k += 1
            if end < off:
                raise ReadError("set body ends before its offset")
            if end > length:
                raise ReadError("set body past the record")
            s, used = read_set(kind, style, data, off, end, screen)
            if used != end - off:
                raise ReadError("set body longer than its objects")
            if kind == 5:
                objs = s["objects"]
                for j in range(len(objs) - 1, -1, -1):
                    if not _attach(objs[j], data, length):
                        objs[j] = {"released": 1}
                    else:
                        del objs[j]["_table"]
            layer["sets"].append(s)
    return {"ok": 1, "length": length, "layers": layers}


def read(data, screen=0):
    """Dump of a record, {"ok": 0, "error": ...} when it fails."""
    try:
        return read_entity(bytes(data), screen)
    except ReadError as e:
        return {"ok": 0, "error": str(e)}


def rare(dump, row_low, data_level, request_level):
    """The thinned copy a map layer gets at a request level: objects without
    the level's mask bit dropped, lines, surfaces, buildings and road-name
    parts simplified with the squared tolerance t * t, t = 2^(data level -
    request level) truncated (1 at the data level, 0 above it)."""
    import geom
    b = row_low - request_level + 7
    bit = (1 << b) if 0 <= b <= 7 else 0
    d = request_level - data_level
    t = int(1.0 / 2.0 ** d)
    tol = t * t

    def thin(points):
        n = len(points) // 2
        if n < 3 or tol < 1:
            return points
        pts3 = []
        for i in range(n):
            pts3.extend((points[2 * i], points[2 * i + 1], 0))
        _, m, _, out = geom.douglas_peucker(pts3, n, 6 * n, tol, 16)
        return [v for i in range(m) for v in out[3 * i:3 * i + 2]]

    out = {"ok": dump["ok"], "length": dump.get("length", 0), "layers": []}
    for layer in dump.get("layers", []):
        nl = {"kind": layer["kind"], "count": layer["count"], "sets": []}
        for s in layer["sets"]:
            objs = []
            for o in s["objects"]:
                if o.get("released"):
                    objs.append(o)
                    continue
                if not (o["mask"] & bit):
                    continue
                o = dict(o)
                if "points" in o:
                    o["points"] = thin(o["points"])
                if "parts" in o:
                    o["parts"] = [dict(p, points=thin(p["points"])) for p in o["parts"]]
                objs.append(o)
            nl["sets"].append({"kind": s["kind"], "style": s["style"], "objects": objs})
        out["layers"].append(nl)
    return out
