#!/usr/bin/env python3
"""Writer and reader of the user files with the struct module, written from the formats alone.

usage: userfiles.py read KIND PATH          prints the file as one JSON object
       userfiles.py write KIND PATH < JSON  writes the file described by the JSON object
       userfiles.py key TEXT                prints the answer key's 16 units as hex words

KIND is poihis, pathhis, hotkey, verdatset or cmrequire. Texts are Unicode in the JSON; UTF-16 fields are
stored little-endian, GBK where the format says so.

Binary user-file header (64 bytes): 3 version digits, 'b', u32 count, u32 completion (1010), zeros.

poihis: {"version": [1,5,2], "count": n, "complete": 1010, "slots": [slot...], "details": [hex...]}
  slot (208 bytes): kind, name (22 units), uid (32 units), x, y (f64), cls, key (68 bytes, the
  32 digits as text), detail word. Version 152 and 151: 50 slots, L at 10464, details at 10468;
  below 151: 20 slots, L at 4224, details at 4228. "details" are the blobs in slot order; in
  versions 151 and below each is 356 bytes, in 152 a place record whose length is read from it.
pathhis: {"version", "count", "complete", "slots": [...], "bus": {slot index: [[[uid, ...] per
  line] per leg]}}; slot (680 bytes) as the route record; the bus block of a slot is written at
  the end and its offset put into slot word 676.
hotkey: {"version", "complete", "words": [...]}; count = byte length of the records.
verdatset: {"records": [[name, version], ...]}; written as the engine writes it (CRLF, no blanks,
  one zero byte at the end); read with json.
cmrequire: {"keys": [[key, [word, ...]], ...]}; GBK JSON as the service sends it.
"""
import hashlib
import json
import struct
import sys

COMPLETE = 1010


def units(text, n):
    raw = text.encode("utf-16-le")
    if len(raw) > 2 * (n - 1):
        raise ValueError("text %r does not fit %d units" % (text, n))
    return raw + bytes(2 * n - len(raw))


def text_of(raw):
    s = raw.decode("utf-16-le")
    return s.split("\0", 1)[0]


def header(version, count, complete=COMPLETE):
    return bytes(version) + b"b" + struct.pack("<II", count, complete) + bytes(52)


def read_header(b):
    if len(b) < 64:
        raise ValueError("short header")
    count, complete = struct.unpack_from("<II", b, 4)
    return list(b[0:3]), count, complete


def answer_key_digits(text):
    """The 32 lowercase digits of the MD5 of the GBK text; empty for an empty text."""
    if not text:
        return ""
    return hashlib.md5(text.encode("gbk")).hexdigest()


def key_units(digits):
    """The cache key: two digits a unit, the first in the low byte."""
    raw = digits.encode("ascii")
    return [raw[i] | (raw[i + 1] << 8) if i + 1 < len(raw) else raw[i] for i in range(0, len(raw), 2)]


def key_field(digits):
    raw = digits.encode("ascii")
    return raw + bytes(68 - len(raw))


# ---- places: the length of one place record of the byte form ----

def place_length(b, at):
    if at + 356 > len(b):
        raise ValueError("place record past the area")
    n = struct.unpack_from("<i", b, at + 152)[0]
    p = at + 156 + 24 * n + 100 + 80 + 8 + 4
    m = struct.unpack_from("<i", b, p)[0]
    p += 4 + 232 * m + 4
    if p > len(b):
        raise ValueError("place record past the area")
    if p < len(b) and b[p:p + 1] == b"{":
        depth, i, in_str = 0, p, False
        while i < len(b):
            c = b[i]
            if in_str:
                if c == 0x5C or c >= 0x80:
                    i += 1
                elif c == 0x22:
                    in_str = False
            elif c == 0x22:
                in_str = True
            elif c in (0x7B, 0x5B):
                depth += 1
            elif c in (0x7D, 0x5D):
                depth -= 1
                if depth == 0:
                    p = i + 1
                    break
            i += 1
    return p - at


# ---- poihis.dat ----

def poi_slot(s):
    return (struct.pack("<I", s.get("kind", 1)) + units(s.get("name", ""), 22) + units(s.get("uid", ""), 32) +
            struct.pack("<ddI", s.get("x", 0.0), s.get("y", 0.0), s.get("cls", 0)) + key_field(s.get("key", "")) +
            struct.pack("<II", s.get("detail", 0), 0))


def read_poi_slot(b):
    kind = struct.unpack_from("<I", b, 0)[0]
    x, y, cls = struct.unpack_from("<ddI", b, 112)
    return {"kind": kind, "name": text_of(b[4:48]), "uid": text_of(b[48:112]), "x": x, "y": y, "cls": cls,
            "key": b[132:200].split(b"\0", 1)[0].decode("ascii"), "detail": struct.unpack_from("<I", b, 200)[0]}


def write_poihis(d):
    version = d.get("version", [1, 5, 2])
    number = 100 * version[0] + 10 * version[1] + version[2]
    nslots = 50 if number >= 151 else 20
    slots = d.get("slots", [])
    details = b"".join(bytes.fromhex(h) for h in d.get("details", []))
    out = bytearray(header(version, d.get("count", len(slots)), d.get("complete", COMPLETE)))
    for i in range(nslots):
        out += poi_slot(slots[i]) if i < len(slots) else bytes(208)
    out += struct.pack("<I", d.get("L", len(details))) + details
    return bytes(out)


def read_poihis(b):
    version, count, complete = read_header(b)
    number = 100 * version[0] + 10 * version[1] + version[2]
    nslots = 50 if number >= 151 else 20
    if count > nslots:
        raise ValueError("count above the slots")
    slots = [read_poi_slot(b[64 + 208 * i:64 + 208 * (i + 1)]) for i in range(count)]
    l_at = 64 + 208 * nslots
    L = struct.unpack_from("<I", b, l_at)[0]
    area = b[l_at + 4:l_at + 4 + L]
    if len(area) != L:
        raise ValueError("detail area past the file")
    details, at = [], 0
    for s in slots:
        if s["detail"]:
            n = 356 if number <= 151 else place_length(area, at)
            details.append(area[at:at + n].hex())
            at += n
    return {"version": version, "count": count, "complete": complete, "slots": slots, "L": L,
            "details": details, "size": len(b)}


# ---- pathhis.dat ----

def path_slot(s, bus_offset):
    return (units(s.get("name", ""), 22) + units(s.get("start", ""), 100) + units(s.get("goal", ""), 100) +
            struct.pack("<iiiiiiiii", s.get("kind", 0), s.get("plan", 0), s.get("startByPoint", 1),
                        s.get("goalByPoint", 1), *s.get("startPt", [0, 0]), *s.get("goalPt", [0, 0]),
                        s.get("city", 0)) +
            units(s.get("startUid", ""), 32) + units(s.get("goalUid", ""), 32) + key_field(s.get("key", "")) +
            struct.pack("<I", bus_offset))


def bus_block(legs):
    out = bytearray(struct.pack("<I", len(legs)))
    for leg in legs:
        per = len(leg[0]) if leg else 0
        out += struct.pack("<II", len(leg), per)
        for line in leg:
            for u in line:
                out += units(u, 32)
    return bytes(out)


def write_pathhis(d):
    slots = d.get("slots", [])
    bus = {int(k): v for k, v in d.get("bus", {}).items()}
    body = bytearray()
    offsets = {}
    for i in sorted(bus):
        offsets[i] = 64 + 680 * 20 + len(body)
        body += bus_block(bus[i])
    out = bytearray(header(d.get("version", [3, 1, 0]), d.get("count", len(slots)), d.get("complete", COMPLETE)))
    for i in range(20):
        out += path_slot(slots[i], offsets.get(i, 0)) if i < len(slots) else bytes(680)
    return bytes(out + body)


def read_pathhis(b):
    version, count, complete = read_header(b)
    if count > 20 or len(b) < 64 + 680 * count:
        raise ValueError("bad count")
    slots, bus = [], {}
    for i in range(count):
        s = b[64 + 680 * i:64 + 680 * (i + 1)]
        v = struct.unpack_from("<iiiiiiiii", s, 444)
        off = struct.unpack_from("<I", s, 676)[0]
        slots.append({"name": text_of(s[0:44]), "start": text_of(s[44:244]), "goal": text_of(s[244:444]),
                      "kind": v[0], "plan": v[1], "startByPoint": v[2], "goalByPoint": v[3],
                      "startPt": [v[4], v[5]], "goalPt": [v[6], v[7]], "city": v[8],
                      "startUid": text_of(s[480:544]), "goalUid": text_of(s[544:608]),
                      "key": s[608:676].split(b"\0", 1)[0].decode("ascii"), "busOffset": off})
        if v[0] == 1 and off:
            (nlegs,) = struct.unpack_from("<I", b, off)
            p, legs = off + 4, []
            for _ in range(nlegs):
                nlines, per = struct.unpack_from("<II", b, p)
                p += 8
                leg = []
                for _ in range(nlines):
                    leg.append([text_of(b[p + 64 * k:p + 64 * (k + 1)]) for k in range(per)])
                    p += 64 * per
                legs.append(leg)
            if p > len(b):
                raise ValueError("bus block past the file")
            bus[str(i)] = legs
            slots[-1]["busBytes"] = p - off
    return {"version": version, "count": count, "complete": complete, "slots": slots, "bus": bus, "size": len(b)}


# ---- hotkey.dat ----

def write_hotkey(d):
    body = b"".join(struct.pack("<H", len(w)) + w.encode("utf-16-le") for w in d.get("words", []))
    return header(d.get("version", [3, 1, 0]), d.get("count", len(body)), d.get("complete", COMPLETE)) + body


def read_hotkey(b):
    version, count, complete = read_header(b)
    area = b[64:64 + count]
    if len(area) != count:
        raise ValueError("area past the file")
    words, p = [], 0
    while p < count:
        (n,) = struct.unpack_from("<H", area, p)
        if p + 2 + 2 * n > count:
            raise ValueError("record past the area")
        words.append(area[p + 2:p + 2 + 2 * n].decode("utf-16-le"))
        p += 2 + 2 * n
    return {"version": version, "count": count, "complete": complete, "words": words, "size": len(b)}


# ---- VerDatset.dat ----

def json_text(s):
    out = []
    for ch in s:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def write_verdatset(d):
    recs = d.get("records", [])
    items = ['{"f":%s,"a":%s}' % (json_text(f), json_text(a)) for f, a in recs]
    return ("[\r\n" + ",\r\n".join(items) + ("\r\n" if items else "") + "]").encode("gbk") + b"\0"


def read_verdatset(b):
    if not b.endswith(b"\0"):
        raise ValueError("no closing zero byte")
    arr = json.loads(b[:-1].decode("gbk"))
    return {"records": [[e["f"], e.get("a", e.get("d"))] for e in arr if "f" in e and ("a" in e or "d" in e)],
            "size": len(b)}


# ---- CMRequire.dat ----

def read_cmrequire(b):
    arr = json.loads(b.decode("gbk"))
    return {"keys": [[e["k"], [w["n"] for w in e["e"] if "n" in w]] for e in arr
                     if "k" in e and isinstance(e.get("e"), list) and e["e"]], "size": len(b)}


def write_cmrequire(d):
    arr = [{"k": k, "e": [{"n": w} for w in words]} for k, words in d.get("keys", [])]
    return json.dumps(arr, ensure_ascii=False, separators=(",", ":")).encode("gbk")


KINDS = {
    "cmrequire": (read_cmrequire, write_cmrequire),
    "poihis": (read_poihis, write_poihis),
    "pathhis": (read_pathhis, write_pathhis),
    "hotkey": (read_hotkey, write_hotkey),
    "verdatset": (read_verdatset, write_verdatset),
}


def main(argv):
    if len(argv) == 3 and argv[1] == "key":
        digits = answer_key_digits(argv[2])
        print(json.dumps({"digits": digits, "units": ["%04x" % u for u in key_units(digits)]}))
        return 0
    if len(argv) != 4 or argv[2] not in KINDS or argv[1] not in ("read", "write"):
        sys.stderr.write(__doc__)
        return 2
    reader, writer = KINDS[argv[2]]
    if argv[1] == "read":
        with open(argv[3], "rb") as f:
            data = f.read()
        try:
            print(json.dumps(reader(data), ensure_ascii=True, sort_keys=True))
        except (ValueError, KeyError, TypeError, struct.error, UnicodeDecodeError) as e:
            print(json.dumps({"error": str(e)}))
            return 1
        return 0
    with open(argv[3], "wb") as f:
        f.write(writer(json.load(sys.stdin)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
