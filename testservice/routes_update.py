"""Update checks of the application and of the navigation module: "/s/UpdateInfo.php" and the
package parts "/upd/<kind>/<name><k>.pkg" (kind "app" or "nav"; the answer's file prefix is
"/upd/<kind>/" + the set ext, by default "zorqa.apk", so parts are "zorqa.apk1.pkg", ...).

A version request with a "key" naming ".nav" gets the navigation answer, any other the
application answer. Each answer names this service's "/upd/<kind>/" as its file prefix, the part
count, the package size and its MD5. A package is deterministic bytes of the set size, cut into
parts of equal size (the last takes the rest); every part is sent with its Content-Length.

Control routes for tests:
  GET  /_update/set?kind=K&version=V&parts=N&size=S&force=F&md5=M&file=PREFIX&ext=E&error=R
                                   the answer of kind K (missing keys keep their value; md5 "good"
                                   is the package's digest; file "own" is this service's prefix)
  GET  /_update/fault?kind=K&part=P&times=T&apply=KEY:VALUE;...
                                   the next T requests of part P: cut:BYTES (then close),
                                   nolength:1 (no length, body ends at close), status:CODE,
                                   pause:1 (half the part, then wait for /_update/release)
  GET  /_update/release            lets a paused part go on
  GET  /_update/reset              default answers, no faults
  GET  /_update/state              JSON: {"served": {"kind/part": count}, "md5": {kind: digest}}
"""

import hashlib
import json
import socket
import threading


def package(kind, size):
    out = bytearray()
    block = 0
    while len(out) < size:
        out += hashlib.sha256(("%s-%d" % (kind, block)).encode()).digest()
        block += 1
    return bytes(out[:size])


class Updates:
    def __init__(self, core, service):
        self.core = core
        self.service = service
        self.lock = threading.Lock()
        self.release = threading.Event()
        self.reset()

    def reset(self):
        with self.lock:
            self.answers = {
                "app": {"version": "3.2.0", "parts": 4, "size": 4 * 40000, "force": 0, "md5": "good",
                        "file": "own", "ext": "zorqa.apk", "error": 0},
                "nav": {"version": "2.0.0", "parts": 2, "size": 2 * 30000, "force": 2, "md5": "good",
                        "file": "own", "ext": "zorqa.apk", "error": 0},
            }
            self.faults = {}
            self.served = {}
        self.release.set()

    def prefix(self, kind):
        return "http://127.0.0.1:%d/upd/%s/" % (self.service.port, kind)

    def check(self, req):
        kind = "nav" if ".nav" in req.query.get("key", "") else "app"
        with self.lock:
            a = dict(self.answers[kind])
        if int(a["error"]):
            return self.core.Answer(json.dumps({"result": {"error": int(a["error"])}}), content_type="application/json")
        body = package(kind, int(a["size"]))
        md5 = hashlib.md5(body).hexdigest() if a["md5"] == "good" else a["md5"]
        file = self.prefix(kind) if a["file"] == "own" else a["file"]
        content = {"version": a["version"], "timestamp": 1, "file": file + a["ext"], "frag_num": int(a["parts"]),
                   "filesize": int(a["size"]), "md5sum": md5, "desc": "new", "interval": 0, "force": int(a["force"])}
        return self.core.Answer(json.dumps({"result": {"error": 0}, "content": content}), content_type="application/json")

    def part(self, req):
        rest = req.path[len("/upd/"):]
        kind, _, name = rest.partition("/")
        if kind not in ("app", "nav") or not name.endswith(".pkg"):
            return self.core.Answer(b"no such part", status=404)
        stem = name[:-4]
        digits = len(stem) - len(stem.rstrip("0123456789"))
        if digits == 0:
            return self.core.Answer(b"no such part", status=404)
        k = int(stem[len(stem) - digits:])
        with self.lock:
            a = self.answers[kind]
            parts, size = int(a["parts"]), int(a["size"])
            key = "%s/%d" % (kind, k)
            self.served[key] = self.served.get(key, 0) + 1
            fault = {}
            entry = self.faults.get(key)
            if entry and entry[0] > 0:
                entry[0] -= 1
                fault = dict(entry[1])
        if k < 1 or k > parts:
            return self.core.Answer(b"no such part", status=404)
        body = package(kind, size)
        each = size // parts
        piece = body[each * (k - 1):(each * k if k < parts else size)]
        if "status" in fault:
            return self.core.Answer(b"fault", status=int(fault["status"]))
        if "cut" in fault:
            req.query["cut"] = fault["cut"]
        if fault.get("nolength") == "1":
            req.query["close"] = "1"
        if fault.get("pause") == "1":
            self.release.clear()
            h = req.handler
            h.send_response(200)
            h.send_header("Content-Type", "application/octet-stream")
            h.send_header("Content-Length", str(len(piece)))
            h.end_headers()
            half = len(piece) // 2
            h.wfile.write(piece[:half])
            h.wfile.flush()
            self.release.wait(30)
            h.wfile.write(piece[half:])
            h.wfile.flush()
            # The answer is whole: the connection ends here, so nothing more reaches the client.
            h.close_connection = True
            try:
                h.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return self.core.Answer(b"", raw=True)
        return self.core.Answer(piece)

    def control(self, req):
        q = req.query
        action = req.path[len("/_update/"):]
        if action == "set":
            with self.lock:
                a = self.answers[q.get("kind", "app")]
                for key in ("version", "parts", "size", "force", "md5", "file", "ext", "error"):
                    if key in q:
                        a[key] = q[key]
            return self.core.Answer(b"ok")
        if action == "fault":
            keys = dict(item.split(":", 1) for item in q.get("apply", "").split(";") if ":" in item)
            with self.lock:
                self.faults["%s/%s" % (q.get("kind", "app"), q.get("part", "1"))] = [int(q.get("times", "1")), keys]
            return self.core.Answer(b"ok")
        if action == "release":
            self.release.set()
            return self.core.Answer(b"ok")
        if action == "reset":
            self.reset()
            return self.core.Answer(b"ok")
        if action == "state":
            with self.lock:
                md5 = {k: hashlib.md5(package(k, int(a["size"]))).hexdigest() for k, a in self.answers.items()}
                state = {"served": dict(self.served), "md5": md5}
            return self.core.Answer(json.dumps(state), content_type="application/json")
        return self.core.Answer(b"unknown", status=404)


def register(service):
    import sys
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    updates = Updates(core, service)
    service.state["update"] = updates
    service.route("/s/UpdateInfo.php", updates.check)
    service.route("/upd/", updates.part)
    service.route("/_update/", updates.control)
