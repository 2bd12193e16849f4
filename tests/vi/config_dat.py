#!/usr/bin/env python3
"""Reads a settings file ("config.dat") with the struct module and checks it against expectations.

usage: config_dat.py FILE [wN=V | wN~V | city=HEX | complete=V] ...
  wN=V      word N of the record equals V (a negative V compares the word as signed)
  wN~V      word N is within 5 of V (times in seconds)
  city=HEX  the 100 name bytes (words 38 to 62) start with these bytes and are zero after them
  complete=V  the completion word at offset 8
The fixed layout is always checked: 316 bytes; 3, 1, 0, 0x62 at offset 0; zeros at 4 and 12 to 63.
Exits 0 when everything holds, else 1 with one line per mismatch.
"""
import struct
import sys


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    data = open(sys.argv[1], "rb").read()
    errors = []
    if len(data) != 316:
        print("length %d, expected 316" % len(data))
        return 1
    magic, zero4, complete, pad = struct.unpack_from("<4sII52s", data, 0)
    if magic != bytes([3, 1, 0, 0x62]):
        errors.append("leading bytes %s" % magic.hex())
    if zero4 != 0:
        errors.append("offset 4 holds %d" % zero4)
    if pad != bytes(52):
        errors.append("offsets 12 to 63 are not zero")
    words = struct.unpack_from("<38I", data, 64)
    city = data[64 + 38 * 4:316]
    for arg in sys.argv[2:]:
        if arg.startswith("complete="):
            want = int(arg.split("=", 1)[1], 0)
            if complete != want:
                errors.append("completion word %d, expected %d" % (complete, want))
        elif arg.startswith("city="):
            want = bytes.fromhex(arg.split("=", 1)[1])
            if city[:len(want)] != want or city[len(want):] != bytes(100 - len(want)):
                errors.append("city bytes %s, expected %s" % (city.rstrip(b"\0").hex(), want.hex()))
        elif arg.startswith("w") and ("=" in arg or "~" in arg):
            near = "~" in arg
            key, val = arg[1:].split("~" if near else "=", 1)
            n, want = int(key), int(val, 0)
            got = words[n]
            if want < 0:
                got = struct.unpack("<i", struct.pack("<I", got))[0]
            if (abs(got - want) > 5) if near else (got != want):
                errors.append("word %d is %d, expected %s%d" % (n, got, "about " if near else "", want))
        else:
            errors.append("unknown expectation %s" % arg)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
