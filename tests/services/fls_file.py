#!/usr/bin/env python3
"""Reads a friend file of location sharing with the struct module, from the format alone: a 152-byte
head (4 magic bytes, a 32-bit little-endian count, the owner id and the own sharing id as 64-byte
UTF-16LE fields, 16 zero bytes) and 80-byte friend records (64-byte UTF-16LE id, 32-bit state, 12
zero bytes). Prints the file as JSON."""
import json
import struct
import sys


def text(b):
    return b.decode("utf-16-le").split("\0", 1)[0]


def main(path):
    data = open(path, "rb").read()
    magic, count, owner, own, zero = struct.unpack_from("<4sI64s64s16s", data, 0)
    friends = []
    pos = 152
    while pos + 80 <= len(data):
        fid, state, pad = struct.unpack_from("<64si12s", data, pos)
        friends.append({"id": text(fid), "state": state, "pad_zero": pad == bytes(12),
                        "id_units": len(fid.decode("utf-16-le").rstrip("\0"))})
        pos += 80
    print(json.dumps({"size": len(data), "magic": list(magic), "count": count, "owner": text(owner),
                      "owner_units": len(owner.decode("utf-16-le").rstrip("\0")), "own": text(own),
                      "zero": zero == bytes(16), "friends": friends}))


if __name__ == "__main__":
    main(sys.argv[1])
