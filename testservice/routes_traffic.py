"""Real-time traffic of the sample city on "/its.php", answered from the city's roads (DIR/city.json,
as for the vector tiles) by mapgen's traffic module.

  qt=vtra&idv=RID|RID|...&fv=10   one traffic package with a record per RID ("col_line_level,B,A"), in
        request order: the tile's road pieces and their states when B is not the tile's shape tag, the
        states only when it is. States and the state tag follow the state step (see config).
  qt=etra&c=C[&time=T]            the event answer of city C (gzip): "result" "1" when T is the list's
        time (5000 + step), else the list. Only cities of the directory (mapgen's cfg) have one.

Control routes for tests:
  GET /_its/config?step=N&interval=M    the state step (default 0), the interval in minutes (default 3)
  GET /_its/fault?times=K&apply=K:V;...  core faults of the next K answers (cut:BYTES, status:CODE, ...)
  GET /_its/reset                        step 0, interval 3, no faults
  GET /_its/state                        JSON {"tiles": [[RID, ...], ...], "events": [[C, T], ...]}
"""

import json
import os
import sys
import threading


class Traffic:
    def __init__(self, core, service):
        self.core = core
        self.service = service
        self.its = core.load_mapgen_module("traffic")
        self.grid = core.load_mapgen_module("grid")
        self.cfg = core.load_mapgen_module("cfg")
        self.lock = threading.Lock()
        self.roads = []
        self.reset()
        if service.data_dir and os.path.isfile(os.path.join(service.data_dir, "city.json")):
            with open(os.path.join(service.data_dir, "city.json"), encoding="utf-8") as f:
                self.roads = json.load(f)["roads"]
        self.cities = {}
        for c in self._walk(self.cfg.directory()):
            if isinstance(c.get("bl"), int) and isinstance(c.get("bb"), int):
                self.cities[c["i"]] = (c["bl"], c["bt"], c["br"], c["bb"])

    def _walk(self, cities):
        for c in cities:
            yield c
            if isinstance(c.get("c"), list):
                yield from self._walk(c["c"])

    def reset(self):
        with self.lock:
            self.step = 0
            self.interval = 3
            self.fault = None
            self.tiles = []
            self.events = []

    def side_of(self, level):
        for r in self.grid.ITS_ROWS:
            if r[0] <= level <= r[1]:
                return r[3]
        return None

    def record(self, rid, step):
        head, _, tags = rid.partition(",")
        parts = head.split("_")
        tag = tags.split(",")
        if len(parts) != 3 or len(tag) != 2:
            return None
        col, line, level = (int(p) for p in parts)
        side = self.side_of(level)
        if side is None:
            return None
        bound = (col * side, (line + 1) * side, (col + 1) * side, line * side)
        pieces = self.its.pieces_of(self.roads, bound)
        bits = self.its.bits_of(col, line)
        shape_tag = self.its.shape_tag_of(col, line)
        states = self.its.states_of(len(pieces), bits, step)
        return self.its.make_record((bound[0], bound[3], bound[2], bound[1]), pieces, states, bits, shape_tag,
                                    step + 1, with_shape=int(tag[0]) != shape_tag, with_states=bool(pieces))

    def take_fault(self, req):
        with self.lock:
            if self.fault and self.fault[0] > 0:
                self.fault[0] -= 1
                req.query.update(dict(item.split(":", 1) for item in self.fault[1].split(";") if ":" in item))

    def route(self, req):
        q = req.query
        if q.get("qt") == "vtra":
            rids = [r for r in q.get("idv", "").split("|") if r]
            with self.lock:
                self.tiles.append(rids)
                step, interval = self.step, self.interval
            records = []
            for rid in rids:
                r = self.record(rid, step)
                records.append(r if r is not None else self.its.make_record((0, 0, 0, 0), [], [], 2, 0, 0, False,
                                                                              False))
            self.take_fault(req)
            return self.core.Answer(self.its.make_package(records, interval))
        if q.get("qt") == "etra":
            try:
                city = int(q.get("c", ""))
            except ValueError:
                return self.core.Answer(b"bad city", status=400)
            with self.lock:
                self.events.append([city, q.get("time")])
                step = self.step
            if city not in self.cities:
                return self.core.Answer(json.dumps({"result": "-1"}))
            body = self.its.event_answer(city, self.cities[city], 5000 + step, q.get("time"))
            req.query["gzip"] = "1"
            self.take_fault(req)
            return self.core.Answer(body, content_type="text/plain; charset=utf-8")
        return self.core.Answer(b"unknown query", status=404)

    def control(self, req):
        q = req.query
        action = req.path[len("/_its/"):]
        if action == "config":
            with self.lock:
                if "step" in q:
                    self.step = int(q["step"])
                if "interval" in q:
                    self.interval = int(q["interval"])
            return self.core.Answer(b"ok")
        if action == "fault":
            if "apply" not in q:
                return self.core.Answer(b"apply only", status=400)
            with self.lock:
                self.fault = [int(q.get("times", "1")), q["apply"]]
            return self.core.Answer(b"ok")
        if action == "reset":
            self.reset()
            return self.core.Answer(b"ok")
        if action == "state":
            with self.lock:
                state = {"tiles": list(self.tiles), "events": list(self.events)}
            return self.core.Answer(json.dumps(state), content_type="application/json")
        return self.core.Answer(b"unknown", status=404)


def register(service):
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    its = Traffic(core, service)
    service.state["traffic"] = its
    service.route("/its.php", its.route)
    service.route("/_its/", its.control)
