#!/usr/bin/env python3
"""Reads one favourite record's byte form with the struct module, from the formats alone, and
prints its fields as JSON: favrecords.py poi|path FILE."""
import json
import struct
import sys


def text(raw):
    return raw.decode("utf-16-le").split("\0", 1)[0]


def node(b, at):
    cityid, x, y = struct.unpack_from("<idd", b, at + 200)
    return {"name": text(b[at:at + 200]), "cityid": cityid, "geoptx": x, "geopty": y,
            "uid": text(b[at + 220:at + 284]), "type": struct.unpack_from("<i", b, at + 284)[0]}


def poi(b):
    cloud = struct.unpack_from("<i", b, 0)[0]
    x, y = struct.unpack_from("<dd", b, 48)
    poistyle, cityid = struct.unpack_from("<ii", b, 168)
    poitype, version, issync, action, local, flag = struct.unpack_from("<iiiiIi", b, 240)
    return {"size": len(b), "cloudId": cloud, "name": text(b[4:48]), "geoptx": x, "geopty": y,
            "content": text(b[64:168]), "poistyle": poistyle, "cityid": cityid, "uid": text(b[176:240]),
            "poitype": poitype, "version": version, "issync": issync, "action": action, "localId": local,
            "detailFlag": flag, "detailBytes": len(b) - 264}


def path(b):
    cloud = struct.unpack_from("<i", b, 0)[0]
    pathtype, plankind, cur, busidx, dv, issync, action = struct.unpack_from("<7i", b, 624)
    local, flag = struct.unpack_from("<Ii", b, 720)
    detail = b[728:]
    return {"size": len(b), "cloudId": cloud, "start": node(b, 4), "goal": node(b, 292), "pathname": text(b[580:624]),
            "pathtype": pathtype, "plankind": plankind, "curcityid": cur, "busidx": busidx, "dataversion": dv,
            "issync": issync, "action": action, "key": text(b[652:720]), "localId": local, "detailFlag": flag,
            "detail": detail[:-1].decode("latin-1") if detail else None,
            "detailEndsWithZero": bool(detail) and detail[-1] == 0}


if __name__ == "__main__":
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    print(json.dumps(poi(data) if sys.argv[1] == "poi" else path(data)))
