"""Configuration files of the map service: "/dat/<name>" and "/jt/<name>".

The service starts with a deterministic set: "VerDatset.dat" (the version list, a JSON array of
{"f": file name, "a" or "d": version}), "CMRequire.dat" (required words per key, GBK JSON) and
"PlaceField.dat" (place field definitions, GBK JSON). File names are percent-decoded; a name that
is not in the set is a 404.

Control routes for tests:
  POST /_config/file?name=N        the request body becomes file N (created or replaced)
  GET  /_config/fault?name=N&times=K&apply=KEY:VALUE;KEY:VALUE
                                   the next K requests of file N get those fault keys of the core
                                   (status:CODE, cut:BYTES, badlen:D, slow:MS, ...) as if they had
                                   been in their query; the request log shows them there too;
                                   redirect:PATH answers 302 with this service's PATH as Location
  GET  /_config/reset              back to the initial set, no faults
  GET  /_config/state              JSON: {"files": {name: md5}, "served": {name: count}}
"""

import hashlib
import json
import threading
import time
import urllib.parse


def initial_files():
    versions = [
        {"f": "CMRequire.dat", "a": "20120601"},
        {"f": "PlaceField.dat", "d": "7"},
        {"f": "Hotwords.dat", "a": "3"},
    ]
    require = [
        {"k": "\u9910\u5385", "e": [{"n": "\u4e2d\u9910"}, {"n": "\u897f\u9910"}, {"n": "\u5feb\u9910"}]},
        {"k": "hotel", "e": [{"n": "inn"}, {"n": "motel"}]},
    ]
    fields = {"version": 7, "fields": [{"id": i, "name": "field %d \u5b57\u6bb5" % i} for i in range(40)]}
    return {
        "VerDatset.dat": json.dumps(versions, separators=(",", ":")).encode("ascii"),
        "CMRequire.dat": json.dumps(require, ensure_ascii=False, separators=(",", ":")).encode("gbk"),
        "PlaceField.dat": json.dumps(fields, ensure_ascii=False, separators=(",", ":")).encode("gbk"),
    }


class ConfigFiles:
    def __init__(self, core, service):
        self.core = core
        self.service = service
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.files = initial_files()
            self.faults = {}  # name -> [times left, {key: value}]
            self.served = {}

    def serve(self, req, prefix):
        name = urllib.parse.unquote(req.path[len(prefix):])
        fault = None
        with self.lock:
            body = self.files.get(name)
            self.served[name] = self.served.get(name, 0) + 1
            entry = self.faults.get(name)
            if entry and entry[0] > 0:
                entry[0] -= 1
                fault = dict(entry[1])
        if fault:
            if "slow" in fault:
                time.sleep(int(fault.pop("slow")) / 1000.0)
            target = fault.pop("redirect", None)
            if target is not None:
                port = getattr(self.service, "port", 0)
                return self.core.Answer(b"", status=302, headers={"Location": "http://127.0.0.1:%d%s" % (port, target)})
            req.query.update(fault)  # the core applies them to this answer
        if body is None:
            return self.core.Answer(b"no such file", status=404)
        return self.core.Answer(body)

    def control(self, req):
        q = req.query
        action = req.path[len("/_config/"):]
        if action == "file":
            with self.lock:
                self.files[q.get("name", "")] = req.body
            return self.core.Answer(b"ok")
        if action == "fault":
            keys = dict(item.split(":", 1) for item in q.get("apply", "").split(";") if ":" in item)
            with self.lock:
                self.faults[q.get("name", "")] = [int(q.get("times", "1")), keys]
            return self.core.Answer(b"ok")
        if action == "reset":
            self.reset()
            return self.core.Answer(b"ok")
        if action == "state":
            with self.lock:
                state = {"files": {n: hashlib.md5(b).hexdigest() for n, b in self.files.items()},
                         "served": dict(self.served)}
            return self.core.Answer(json.dumps(state), content_type="application/json")
        return self.core.Answer(b"unknown", status=404)


def register(service):
    import sys
    # The service's own module holds Answer; it runs as the main program.
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    files = ConfigFiles(core, service)
    service.state["config"] = files
    service.route("/dat/", lambda req: files.serve(req, "/dat/"))
    service.route("/jt/", lambda req: files.serve(req, "/jt/"))
    service.route("/_config/", files.control)
