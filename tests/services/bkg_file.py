#!/usr/bin/env python3
"""Reads a POI background file with the struct module, from the format alone: blocks of a 32-bit
little-endian count and that many 320-byte records (name 100, uid 32, address 100, telephone 80,
x and y signed 32-bit). Prints the blocks as JSON, texts decoded from GBK and given as UTF-8 hex."""
import json
import struct
import sys


def text(b):
    """The GBK field's text as the hex digits of its UTF-8 form (plain ASCII for any JSON reader)."""
    return b.split(b"\0", 1)[0].decode("gbk").encode("utf-8").hex()


def main(path):
    data = open(path, "rb").read()
    blocks, pos = [], 0
    while pos < len(data):
        (n,) = struct.unpack_from("<i", data, pos)
        places = []
        for k in range(max(n, 0)):
            name, uid, addr, tel, x, y = struct.unpack_from("<100s32s100s80sii", data, pos + 4 + 320 * k)
            places.append({"offset": pos, "name": text(name), "uid": text(uid), "addr": text(addr),
                           "tel": text(tel), "x": x, "y": y})
        blocks.append({"offset": pos, "count": n, "places": places})
        pos += 4 + 320 * max(n, 0)
    print(json.dumps(blocks, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
