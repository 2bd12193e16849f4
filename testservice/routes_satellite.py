"""Satellite tiles of the sample city: "/sat/?type=rawsate|rawsateH&l=L&c=RID,RID,...", asked through
the relay ("/?qt=rg&url=...") as the engine does.

The tiles are the output of tools/mapgen's sat command (DIR/sat/<CID>.jpg): the service's data folder
when it holds them, or the folder named by GET /_sat/load?dir=DIR. The answer is one satellite package
(made by mapgen's satellite module) with a record per requested RID, in request order: the JPEG of the
tile, length 0 for tiles named as without imagery, -1 for tiles the city has no image of.

Control routes for tests:
  GET /_sat/load?dir=DIR                 serve the tiles generated in DIR
  GET /_sat/config?noimagery=CID,CID     these tiles answer with length 0
  GET /_sat/fault?times=K&KIND           the next K answers get the fault:
        short=N        only the first N records (the engine asks on for the rest)
        apply=K:V;K:V  core faults of the service (cut:BYTES, status:CODE, slow:MS, ...)
  GET /_sat/reset                        no faults, no tiles without imagery
  GET /_sat/state                        JSON {"answers": n, "asked": [[CID, ...], ...]}
"""

import json
import os
import sys
import threading


class Satellite:
    def __init__(self, core, service):
        self.core = core
        self.sat = core.load_mapgen_module("satellite")
        self.lock = threading.Lock()
        self.dir = None
        self.reset()
        if service.data_dir and os.path.isdir(os.path.join(service.data_dir, "sat")):
            self.dir = service.data_dir

    def reset(self):
        with self.lock:
            self.noimagery = set()
            self.fault = None
            self.answers = 0
            self.asked = []

    def units(self, req):
        q = req.query
        level = q.get("l", "")
        cids = ["%s_%s" % (level, r) for r in q.get("c", "").split(",") if r]
        with self.lock:
            self.answers += 1
            self.asked.append(cids)
            fault = None
            if self.fault and self.fault[0] > 0:
                self.fault[0] -= 1
                fault = (self.fault[1], self.fault[2])
            noimagery = set(self.noimagery)
            folder = self.dir
        items = []
        for cid in cids:
            path = os.path.join(folder, "sat", cid + ".jpg") if folder else None
            if cid in noimagery:
                items.append(self.sat.NO_IMAGERY)
            elif path and os.path.isfile(path):
                with open(path, "rb") as f:
                    items.append(f.read())
            else:
                items.append(self.sat.EMPTY)
        if fault:
            kind, value = fault
            if kind == "short":
                items = items[:int(value)]
            elif kind == "apply":
                req.query.update(dict(item.split(":", 1) for item in value.split(";") if ":" in item))
        return self.core.Answer(self.sat.make_package(items))

    def control(self, req):
        q = req.query
        action = req.path[len("/_sat/"):]
        if action == "load":
            folder = q.get("dir", "")
            if not os.path.isdir(os.path.join(folder, "sat")):
                return self.core.Answer(b"no sat folder", status=400)
            with self.lock:
                self.dir = folder
            return self.core.Answer(b"ok")
        if action == "config":
            with self.lock:
                if "noimagery" in q:
                    self.noimagery = set(c for c in q["noimagery"].split(",") if c)
            return self.core.Answer(b"ok")
        if action == "fault":
            kinds = [k for k in ("short", "apply") if k in q]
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
                state = {"answers": self.answers, "asked": list(self.asked)}
            return self.core.Answer(json.dumps(state), content_type="application/json")
        return self.core.Answer(b"unknown", status=404)


def register(service):
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    sat = Satellite(core, service)
    service.state["satellite"] = sat
    service.route("/sat/", sat.units)
    service.route("/_sat/", sat.control)
