"""Vector map tiles of the sample city: "/vmap/low/?qt=vUnit" and "/vmap/high/?qt=vUnit".

The tiles are the output of tools/mapgen (DIR/city.json and DIR/tiles/<CID>.bin): the service's data
folder when it holds a city.json, or the folder named by GET /_tiles/load?dir=DIR.

qt=vUnit&c=RID,RID,...&v=V,V,...&fv=1000 answers one tile package with a record per requested RID, in
request order: -1 when the city has no tile of that RID (its row is the one of its request level, so
every level of a row asks for the same tile), -2 when the version asked for is the city's
version, else the tile record (version, 1000, raw length, packed length, entity), zlib-packed when
that is shorter, or raw while the configuration says so. The records and the package are made by
mapgen's records module, so the service speaks the format as mapgen wrote it.

Control routes for tests:
  GET /_tiles/load?dir=DIR                serve the city generated in DIR
  GET /_tiles/config?raw=0|1&version=N    records raw or packed; the version the city answers with
  GET /_tiles/fault?times=K&kind=KIND     the next K tile answers get the fault:
        short=N      only the first N records (a short package, which the engine asks on from)
        count=N      the count word says N (more than asked, or above 100) over the real records
        badmark      every body's second word is 7 instead of 1000
        badzip       every packed body's zlib stream is damaged
        longraw      every body's raw length word says 32 MiB
        apply=K:V;K:V  core faults of the service (cut:BYTES, status:CODE, norange:1, slow:MS, ...)
  GET /_tiles/reset                       no faults, packed records, the city's own version
  GET /_tiles/state                       JSON {"answers": n, "asked": [[RID, ...], ...]}
"""

import json
import os
import struct
import sys
import threading


def cid_of_rid(grid, rid):
    """The cache key text of the tile a request key names. A request key is the class digit, the
    request level (2 digits), the block set (4 digits or more), then block, parcel and entity (2 digits
    each): read from the right, so a wide block set still parses. None for a text that is no key."""
    if len(rid) < 13 or not rid.isdigit():
        return None
    level = int(rid[1:3])
    row = grid.map_row_for_level(level)
    if row is None or row < 0:
        return None
    return "%s%02d%s" % (rid[0], row, rid[3:])


class Tiles:
    def __init__(self, core, service):
        self.core = core
        self.service = service
        self.records = core.load_mapgen_module("records")
        self.grid = core.load_mapgen_module("grid")
        self.lock = threading.Lock()
        self.by_cid = {}
        self.version = 0
        self.dir = None
        self.reset()
        if service.data_dir and os.path.isfile(os.path.join(service.data_dir, "city.json")):
            self.load(service.data_dir)

    def reset(self):
        with self.lock:
            self.raw = False
            self.answer_version = None
            self.fault = None  # [times left, kind, value]
            self.answers = 0
            self.asked = []

    def load(self, folder):
        with open(os.path.join(folder, "city.json"), encoding="utf-8") as f:
            city = json.load(f)
        by_cid = {}
        for t in city["tiles"]:
            by_cid[t["cid"]] = os.path.join(folder, "tiles", t["cid"] + ".bin")
        with self.lock:
            self.by_cid = by_cid
            self.version = int(city["version"])
            self.dir = folder

    def unit(self, req):
        q = req.query
        rids = [r for r in q.get("c", "").split(",") if r]
        versions = q.get("v", "").split(",")
        with self.lock:
            self.answers += 1
            self.asked.append(rids)
            version = self.version if self.answer_version is None else self.answer_version
            raw = self.raw
            fault = None
            if self.fault and self.fault[0] > 0:
                self.fault[0] -= 1
                fault = (self.fault[1], self.fault[2])
            paths = [self.by_cid.get(cid_of_rid(self.grid, r) or "") for r in rids]
        answers = []
        for i, path in enumerate(paths):
            asked = versions[i] if i < len(versions) else ""
            if path is None:
                answers.append(self.records.TILE_EMPTY)
            elif asked == str(version):
                answers.append(self.records.TILE_UNCHANGED)
            else:
                with open(path, "rb") as f:
                    answers.append(self.records.make_record(f.read(), version, pack=not raw))
        count = None
        if fault:
            kind, value = fault
            if kind == "short":
                answers = answers[:int(value)]
            elif kind == "count":
                count = int(value)
            elif kind in ("badmark", "badzip", "longraw"):
                answers = [a if isinstance(a, int) else self.damage(a, kind) for a in answers]
            elif kind == "apply":
                req.query.update(dict(item.split(":", 1) for item in value.split(";") if ":" in item))
        body = self.records.make_package(answers)
        if count is not None:
            body = struct.pack("<i", count) + body[4:]
        return self.core.Answer(body)

    @staticmethod
    def damage(record, kind):
        head = bytearray(record)
        if kind == "badmark":
            head[4:8] = struct.pack("<I", 7)
        elif kind == "longraw":
            head[8:12] = struct.pack("<I", 32 * 1024 * 1024)
        elif kind == "badzip":
            packed = struct.unpack_from("<I", head, 12)[0]
            if packed:
                for i in range(16 + 2, 16 + packed):
                    head[i] ^= 0x5A
        return bytes(head)

    def control(self, req):
        q = req.query
        action = req.path[len("/_tiles/"):]
        if action == "load":
            try:
                self.load(q.get("dir", ""))
            except (OSError, ValueError, KeyError) as e:
                return self.core.Answer(("cannot load: %s" % e).encode(), status=400)
            return self.core.Answer(b"ok")
        if action == "config":
            with self.lock:
                if "raw" in q:
                    self.raw = q["raw"] == "1"
                if "version" in q:
                    self.answer_version = int(q["version"])
            return self.core.Answer(b"ok")
        if action == "fault":
            kinds = [k for k in ("short", "count", "badmark", "badzip", "longraw", "apply") if k in q]
            if len(kinds) != 1:
                return self.core.Answer(b"one fault kind", status=400)
            with self.lock:
                self.fault = [int(q.get("times", "1")), kinds[0], q[kinds[0]]]
            return self.core.Answer(b"ok")
        if action == "reset":
            self.reset()
            return self.core.Answer(b"ok")
        if action == "state":
            with self.lock:
                state = {"answers": self.answers, "asked": list(self.asked), "version": self.version,
                         "tiles": len(self.by_cid)}
            return self.core.Answer(json.dumps(state), content_type="application/json")
        return self.core.Answer(b"unknown", status=404)

    def route(self, req):
        if req.query.get("qt") == "vUnit":
            return self.unit(req)
        other = self.service.state.get("vmap_qt", {}).get(req.query.get("qt"))
        if other is not None:
            return other(req)
        return self.core.Answer(b"unknown query", status=404)


def register(service):
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    tiles = Tiles(core, service)
    service.state["tiles"] = tiles
    service.route("/vmap/low/", tiles.route)
    service.route("/vmap/high/", tiles.route)
    service.route("/_tiles/", tiles.control)
