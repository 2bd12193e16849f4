#!/usr/bin/env python3
"""Builds the byte form of a place record with the struct module, independently of the engine.

usage: poi_record.py < description.json   (prints the record as hex on one line)

The description is a JSON object; texts are Unicode and are stored as GBK:
  x, y          position in hundredths of a map unit, or null for a place without geometry
  name, uid, addr, tel, zip       fixed texts (100, 32, 100, 80, 8 bytes)
  poiType, mappedType, spareType, detail, distance   32-bit integers
  classes       [[code, text], ...]            (text 20 bytes)
  lines         [[addr, name, uid], ...]       (100, 100, 32 bytes)
  ext           [[key, value], ...]  the extension entries in the engine map's iteration order
"""
import json
import struct
import sys


def field(text, size):
    raw = text.encode("gbk")
    if len(raw) > size - 1:
        raise ValueError("text %r does not fit %d bytes" % (text, size))
    return raw + bytes(size - len(raw))


def url_encode(text):
    """Letters and digits stay, every other UTF-8 byte becomes %XX; an escaped byte in 0x82..0xFB
    takes the byte after it along (escaped) when that one is above 0x41."""
    data = text.encode("utf-8")
    out = []
    i = 0
    while i < len(data):
        c = data[i]
        if chr(c).isascii() and chr(c).isalnum():
            out.append(chr(c))
            i += 1
            continue
        out.append("%%%02X" % c)
        if 0x82 <= c <= 0xFB and i + 1 < len(data) and data[i + 1] > 0x41:
            i += 1
            out.append("%%%02X" % data[i])
        i += 1
    return "".join(out)


def position(v):
    # Whole map units, divided toward zero; negative positions are stored as 0.
    if v is None or v < 0:
        return 0
    return v // 100


def record(d):
    out = bytearray()
    out += struct.pack("<II", position(d.get("x")), position(d.get("y")))
    out += field(d.get("name", ""), 100)
    out += struct.pack("<iii", d.get("poiType", 0), d.get("mappedType", 0), d.get("spareType", 0))
    out += field(d.get("uid", ""), 32)
    classes = d.get("classes", [])
    out += struct.pack("<i", len(classes))
    for code, text in classes:
        out += struct.pack("<i", code) + field(text, 20)
    out += field(d.get("addr", ""), 100)
    out += field(d.get("tel", ""), 80)
    out += field(d.get("zip", ""), 8)
    lines = d.get("lines", [])
    out += struct.pack("<ii", d.get("detail", 0), len(lines))
    for addr, name, uid in lines:
        out += field(addr, 100) + field(name, 100) + field(uid, 32)
    out += struct.pack("<i", d.get("distance", -1))
    ext = d.get("ext", [])
    if ext:
        members = ",".join('"%s":"%s"' % (k, url_encode(v)) for k, v in ext)
        out += ("{" + members + "}").encode("gbk")
    return bytes(out)


def main():
    sys.stdout.write(record(json.load(sys.stdin)).hex() + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
