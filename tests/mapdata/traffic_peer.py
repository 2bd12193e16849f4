"""The tests' writer of traffic data, from tools/mapgen's traffic module (written from the formats
independently of the engine's readers), and the event key computed with hashlib.

  traffic_peer.py MAPGEN package DESC OUT   DESC: {"interval", "announced"?, "records": [record]}
  traffic_peer.py MAPGEN record DESC OUT    DESC: one record
      record: {"bound": [minx, miny, maxx, maxy], "pieces": [[style, [[x, y], ...]], ...],
               "states": [...], "bits", "shape_tag", "state_tag", "shape": bool, "with_states": bool}
  traffic_peer.py MAPGEN key DESC OUT       DESC: {"city", "x", "y", "n", "type", "style", "start",
               "end", "title", "des"}: writes the event key text
"""

import hashlib
import json
import sys

sys.path.insert(0, sys.argv[1])
import traffic  # noqa: E402


def record(r):
    return traffic.make_record(tuple(r["bound"]), [(p[0], [tuple(q) for q in p[1]]) for p in r["pieces"]],
                               r["states"], r["bits"], r["shape_tag"], r["state_tag"], r.get("shape", True),
                               r.get("with_states", True))


def main():
    mode, desc, out = sys.argv[2], json.load(open(sys.argv[3], encoding="utf-8")), sys.argv[4]
    if mode == "package":
        data = traffic.make_package([record(r) for r in desc["records"]], desc["interval"], desc.get("announced"))
    elif mode == "record":
        data = record(desc)
    else:
        b = "%d,%d,%d,%d,%d,%d,%d" % (desc["x"], desc["y"], desc["n"], desc["type"], desc["style"], desc["start"],
                                     desc["end"]) + desc["title"] + desc["des"]
        a = "%d_" % desc["city"]
        data = (a + hashlib.md5(b.encode("utf-16-le")).hexdigest()[:31 - len(a)]).encode()
    with open(out, "wb") as f:
        f.write(data)


main()
