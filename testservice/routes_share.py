"""The location-sharing service "/ls" and the position upload "/loc".

  POST /ls    form body (URL-encoded): "qt" ("ls" own position, "lsc" friend configuration) and
              "v" = Base64 of a GBK JSON object. The decoded object is kept in the log. The answer
              is Base64 of a UTF-8 JSON object: the next scripted answer when one is queued, else
              one built from the friend model:
                {"type": 1 or 2, "errno": 0, "tm", "dtm", "tout", "fmax", "wk", "id"?, "fls": [...]}
              where "fls" holds one member per model friend with the keys the model gives it
              (id, lon, lat, st, fst, sk, dir, speed, accuracy; "fst" only in the first answer
              after it was set). A configuration applies "add" (new friends with fst 1) and "del"
              (answered once with st 2, then gone).
  POST /loc   form body: the fields "cldc[n]" are kept in order.
A scripted answer is either a JSON object (sent as above) or a fault:
  {"fault": "empty"}                 200 with an empty body
  {"fault": "status", "code": C}     status C, body "refused"
  {"fault": "raw", "body": TEXT}     200 with TEXT as it is (not Base64)
  {"fault": "badjson"}               Base64 of "{not json"
Control routes for tests:
  GET /_share/state                  {"ls": [{"qt", "v": decoded object or null, "raw"}], "loc": [[fields...]],
                                      "friends": {...}}
  GET /_share/push?r=JSON            queue one scripted answer
  GET /_share/friend?id=I&k=v...     set the model friend I (numbers where they parse); drop=1 removes it
  GET /_share/config?k=v...          model words: tm, dtm, tout, fmax, wk, id
  GET /_share/reset                  forget everything
"""

import base64
import json
import threading
import urllib.parse

FRIEND_KEYS = ["id", "lon", "lat", "st", "fst", "sk", "dir", "speed", "accuracy"]
TEXT_KEYS = {"id", "sk", "tm", "wk"}


def number_or_text(key, value):
    if key in TEXT_KEYS:
        return value
    try:
        return int(value)
    except ValueError:
        try:
            return float(value)
        except ValueError:
            return value


class ShareService:
    def __init__(self, core):
        self.core = core
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.requests = []
            self.uploads = []
            self.script = []
            self.friends = {}
            self.removed = []
            self.config = {"tm": "201", "dtm": 30, "tout": 65, "fmax": 20, "wk": "wk1"}

    @staticmethod
    def encode(obj):
        return base64.b64encode(json.dumps(obj, ensure_ascii=False).encode("utf-8"))

    def model_answer(self, kind):
        answer = {"type": kind, "errno": 0}
        for key in ("tm", "dtm", "tout", "fmax", "wk", "id"):
            if key in self.config:
                answer[key] = self.config[key]
        members = [dict(f) for f in self.friends.values()]
        for f in self.friends.values():
            f.pop("fst", None)  # a first state is told once
        members += [{"id": i, "st": 2} for i in self.removed]
        self.removed = []
        answer["fls"] = members
        return answer

    def apply_config(self, decoded):
        for fid in filter(None, str(decoded.get("add", "")).split(",")):
            self.friends.setdefault(fid, {"id": fid, "fst": 1})
        for fid in filter(None, str(decoded.get("del", "")).split(",")):
            if self.friends.pop(fid, None) is not None:
                self.removed.append(fid)

    def ls(self, req):
        if req.path != "/ls":
            return self.core.Answer(b"not found", status=404)
        form = dict(urllib.parse.parse_qsl(req.body.decode("latin-1"), keep_blank_values=True))
        qt = form.get("qt", "")
        raw = form.get("v", "")
        decoded = None
        try:
            decoded = json.loads(base64.b64decode(raw.encode("latin-1"), validate=True).decode("gbk"))
        except (ValueError, UnicodeDecodeError):
            decoded = None
        with self.lock:
            self.requests.append({"qt": qt, "v": decoded, "raw": raw})
            if qt == "lsc" and isinstance(decoded, dict):
                self.apply_config(decoded)
            scripted = self.script.pop(0) if self.script else None
            if scripted is None:
                body = self.encode(self.model_answer(2 if qt == "lsc" else 1))
                return self.core.Answer(body, content_type="text/plain")
        fault = scripted.get("fault") if isinstance(scripted, dict) else None
        if fault == "empty":
            return self.core.Answer(b"", content_type="text/plain")
        if fault == "status":
            return self.core.Answer(b"refused", status=int(scripted.get("code", 500)))
        if fault == "raw":
            return self.core.Answer(scripted.get("body", "").encode("latin-1"), content_type="text/plain")
        if fault == "badjson":
            return self.core.Answer(base64.b64encode(b"{not json"), content_type="text/plain")
        return self.core.Answer(self.encode(scripted), content_type="text/plain")

    def loc(self, req):
        if req.path != "/loc":
            return self.core.Answer(b"not found", status=404)
        pairs = urllib.parse.parse_qsl(req.body.decode("latin-1"), keep_blank_values=True)
        with self.lock:
            self.uploads.append([[k, v] for k, v in pairs])
        return self.core.Answer(b"ok", content_type="text/plain")

    def control(self, req):
        action = req.path[len("/_share/"):]
        if action == "state":
            with self.lock:
                state = {"ls": list(self.requests), "loc": list(self.uploads), "friends": dict(self.friends)}
            return self.core.Answer(json.dumps(state), content_type="application/json")
        if action == "push":
            try:
                scripted = json.loads(req.query.get("r", ""))
            except ValueError:
                return self.core.Answer(b"bad script", status=400)
            with self.lock:
                self.script.append(scripted)
            return self.core.Answer(b"ok")
        if action == "friend":
            fid = req.query.get("id", "")
            with self.lock:
                if req.query.get("drop") == "1":
                    self.friends.pop(fid, None)
                else:
                    friend = self.friends.setdefault(fid, {"id": fid})
                    for key, value in req.query.items():
                        if key in FRIEND_KEYS and key != "id":
                            friend[key] = number_or_text(key, value)
            return self.core.Answer(b"ok")
        if action == "config":
            with self.lock:
                for key, value in req.query.items():
                    self.config[key] = number_or_text(key, value)
            return self.core.Answer(b"ok")
        if action == "reset":
            self.reset()
            return self.core.Answer(b"ok")
        return self.core.Answer(b"unknown", status=404)


def register(service):
    import sys
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    share = ShareService(core)
    service.state["share"] = share
    service.route("/ls", share.ls)
    service.route("/loc", share.loc)
    service.route("/_share/", share.control)
