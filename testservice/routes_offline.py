"""Offline city packages and the configuration files around them, under the vector map base:
"/vmap/low/?qt=..." and "/vmap/high/?qt=...".

  qt=vVer&c=IDS&v=VERSIONS   the latest versions: UTF-8 JSON {"result": {"error": 0}, "content":
                             {"v_dat", "v_msty", "v_isty", "v_ssty", "v_cdx", "v_hot", "v_rsc",
                             "v_date"}, "extend": [{"cityid", "size", "ver"} per asked city that
                             has a package]}, gzip-coded when the request accepts gzip
  qt=vFile&c=cityidx|hotcity|mstyle|istyle|sstyle|rsc
                             DVDirectory.cfg and DVHotcity.cfg of mapgen's cfg module (with the
                             demo city's package size and version), the styles of its styles
                             module; rsc answers 404 unless a pack was posted
  qt=vCity&c=ID&v=V          the package of the city (131 the demo city, 1 the national package),
                             made by mapgen's vmp module over the city the tile routes serve;
                             Range requests are answered by the core (206 and Content-Range)

Control routes for tests:
  GET  /_offline/config?KEY=N...  versions announced (dat, msty, isty, ssty, cdx, hot, rsc,
                                  date), pkgver (the packages' version), variant (the demo
                                  city's package: big, badmd5, ...; "none" for the good one)
  GET  /_offline/fault?qt=Q&times=K&apply=KEY:VALUE;...   the next K requests of query Q get
                                  those core faults (status:CODE, cut:BYTES, norange:1, ...)
  POST /_offline/rsc             the body becomes the resource pack answer
  GET  /_offline/reset           the initial versions, no faults
  GET  /_offline/state           JSON {"served": {qt: count}, "md5": {city id: package md5},
                                 "length": {city id: package length}}
"""

import gzip
import json
import os
import sys
import threading


INITIAL = {"dat": 1, "msty": 1, "isty": 1, "ssty": 1, "cdx": 3, "hot": 4, "rsc": 0, "date": 20121130}


class Offline:
    def __init__(self, core, service):
        self.core = core
        self.service = service
        self.cfg = core.load_mapgen_module("cfg")
        self.vmp = core.load_mapgen_module("vmp")
        self.styles = core.load_mapgen_module("styles")
        self.lock = threading.Lock()
        self.packages = {}
        self.reset()

    def reset(self):
        with self.lock:
            self.versions = dict(INITIAL)
            self.pkgver = 1
            self.variant = None
            self.faults = {}
            self.served = {}
            self.rsc = None

    def _city_dir(self):
        tiles = self.service.state.get("tiles")
        return tiles.dir if tiles is not None else None

    def package(self, city_id):
        with self.lock:
            key = (city_id, self.pkgver, self.variant)
            if key in self.packages:
                return self.packages[key]
            folder = self._city_dir()
        if folder is None or city_id not in (self.cfg.DEMO_ID, self.cfg.NATIONAL_ID):
            return None
        data, doc = self.vmp.build(folder, national=city_id == self.cfg.NATIONAL_ID,
                                   variant=self.variant if city_id == self.cfg.DEMO_ID else None,
                                   version=self.pkgver)
        with self.lock:
            self.packages[key] = (data, doc)
        return data, doc

    def _fault(self, req, qt):
        with self.lock:
            self.served[qt] = self.served.get(qt, 0) + 1
            f = self.faults.get(qt)
            if not f or f[0] <= 0:
                return
            f[0] -= 1
            apply = f[1]
        req.query.update(dict(item.split(":", 1) for item in apply.split(";") if ":" in item))

    def version(self, req):
        self._fault(req, "vVer")
        with self.lock:
            v = dict(self.versions)
        extend = []
        for cid in [c for c in req.query.get("c", "").split(",") if c]:
            try:
                p = self.package(int(cid))
            except ValueError:
                p = None
            if p:
                extend.append({"cityid": int(cid), "size": len(p[0]), "ver": self.pkgver})
        doc = {"result": {"error": 0},
               "content": {"v_dat": v["dat"], "v_msty": v["msty"], "v_isty": v["isty"], "v_ssty": v["ssty"],
                           "v_cdx": v["cdx"], "v_hot": v["hot"], "v_rsc": v["rsc"], "v_date": v["date"]},
               "extend": extend}
        body = json.dumps(doc, ensure_ascii=False).encode("utf-8")
        if "gzip" in req.headers.get("Accept-Encoding", req.headers.get("accept-encoding", "")):
            return self.core.Answer(gzip.compress(body), content_type="application/json",
                                    headers={"Content-Encoding": "gzip"})
        return self.core.Answer(body, content_type="application/json")

    def file(self, req):
        self._fault(req, "vFile")
        name = req.query.get("c", "")
        with self.lock:
            v = dict(self.versions)
            rsc = self.rsc
        if name in ("cityidx", "hotcity"):
            p = self.package(self.cfg.DEMO_ID)
            size = len(p[0]) if p else -1
            cities = self.cfg.directory(size, self.pkgver) if name == "cityidx" else self.cfg.hotcities()
            return self.core.Answer(self.cfg.file_bytes(cities, v["cdx"] if name == "cityidx" else v["hot"]))
        kinds = {"mstyle": 0, "istyle": 1, "sstyle": 2}
        if name in kinds:
            return self.core.Answer(self.styles.style_file(kinds[name])[0])
        if name == "rsc" and rsc is not None:
            return self.core.Answer(rsc)
        return self.core.Answer(b"no such file", status=404)

    def city(self, req):
        self._fault(req, "vCity")
        try:
            p = self.package(int(req.query.get("c", "0")))
        except ValueError:
            p = None
        if not p:
            return self.core.Answer(b"no such city", status=404)
        return self.core.Answer(p[0])

    def control(self, req):
        q = req.query
        action = req.path[len("/_offline/"):]
        if action == "config":
            with self.lock:
                for k in INITIAL:
                    if k in q:
                        self.versions[k] = int(q[k])
                if "pkgver" in q:
                    self.pkgver = int(q["pkgver"])
                if "variant" in q:
                    self.variant = None if q["variant"] == "none" else q["variant"]
            return self.core.Answer(b"ok")
        if action == "fault":
            with self.lock:
                self.faults[q.get("qt", "")] = [int(q.get("times", "1")), q.get("apply", "")]
            return self.core.Answer(b"ok")
        if action == "rsc":
            with self.lock:
                self.rsc = req.body
            return self.core.Answer(b"ok")
        if action == "reset":
            self.reset()
            return self.core.Answer(b"ok")
        if action == "state":
            md5, length = {}, {}
            for cid in (self.cfg.DEMO_ID, self.cfg.NATIONAL_ID):
                p = self.package(cid)
                if p:
                    md5[str(cid)] = p[1]["md5"]
                    length[str(cid)] = len(p[0])
            with self.lock:
                state = {"served": dict(self.served), "md5": md5, "length": length}
            return self.core.Answer(json.dumps(state), content_type="application/json")
        return self.core.Answer(b"unknown", status=404)


def register(service):
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    offline = Offline(core, service)
    service.state["offline"] = offline
    handlers = service.state.setdefault("vmap_qt", {})
    handlers["vVer"] = offline.version
    handlers["vFile"] = offline.file
    handlers["vCity"] = offline.city
    service.route("/_offline/", offline.control)
