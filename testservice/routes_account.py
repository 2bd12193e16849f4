"""A model account service for the favourites' cloud synchronisation: "/user/sync",
"/user/upload", "/user/get_sync_status".

Per kind (0 places, 1 routes) it keeps the items it holds ({id: data}) and a data version that
grows with every accepted change. A sync request (form fields zquss, post_data, local_data_version,
type) answers each change of post_data in order in "upload" (an add gets a new id) and lists in
"download" the outside changes queued for that kind since the last answer. Every form is logged.
The answer is UTF-8 JSON.

Control routes for tests:
  POST /_account/change?type=T&action=A&id=I   an outside change of kind T (the body is its "data"
                                                object; an add with id 0 gets a new id)
  GET  /_account/fault?apply=KEY:VALUE;...&times=K
                                   the next K sync answers get the faults:
                                   status:N      only {"status": N}
                                   empty:1       a 200 answer with no body
                                   noupload:1    no "upload" block
                                   cookie:VALUE  "cookie" with need_set_cookie 1 and zquss VALUE
                                   short:N       at most N upload entries (the rest unanswered)
                                   gzip:1        a gzip body
  GET  /_account/reset             no items, version 0, no faults, empty log
  GET  /_account/state             JSON: {"items": {kind: {id: data}}, "version": {kind: v},
                                          "forms": [the logged forms, each a list of [name, value]]}
"""

import json
import threading
import urllib.parse


class Account:
    def __init__(self, core):
        self.core = core
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.items = {0: {}, 1: {}}
            self.version = {0: 0, 1: 0}
            self.outside = {0: [], 1: []}
            self.next_id = 100
            self.faults = []  # [times left, {key: value}]
            self.forms = []

    def json(self, obj, fault=None, req=None):
        if fault and fault.get("gzip") == "1" and req is not None:
            req.query["gzip"] = "1"
        return self.core.Answer(json.dumps(obj, ensure_ascii=False).encode("utf-8"), content_type="application/json")

    def take_fault(self):
        with self.lock:
            if self.faults and self.faults[0][0] > 0:
                self.faults[0][0] -= 1
                fault = dict(self.faults[0][1])
                if self.faults[0][0] == 0:
                    self.faults.pop(0)
                return fault
        return {}

    def sync(self, req):
        pairs = urllib.parse.parse_qsl(req.body.decode("utf-8", "replace"), keep_blank_values=True)
        form = dict(pairs)
        with self.lock:
            self.forms.append(pairs)
        fault = self.take_fault()
        if fault.get("empty") == "1":
            return self.core.Answer(b"", content_type="application/json")
        if "status" in fault:
            return self.json({"status": int(fault["status"])}, fault, req)
        try:
            kind = int(form.get("type", ""))
            post = json.loads(form.get("post_data", ""))
        except ValueError:
            return self.json({"status": 3})
        if kind not in (0, 1) or not isinstance(post, dict):
            return self.json({"status": 3})
        changes = post.get("data", []) if isinstance(post.get("data", []), list) else []
        limit = int(fault.get("short", len(changes)))
        upload = []
        with self.lock:
            for change in changes[:limit]:
                action, cid = change.get("action"), change.get("id", 0)
                data = change.get("data", {})
                if action == 0:
                    cid = self.next_id
                    self.next_id += 1
                    self.items[kind][cid] = data
                elif action == 1:
                    self.items[kind][cid] = data
                elif action == 2:
                    self.items[kind].pop(cid, None)
                self.version[kind] += 1
                entry = {"id": cid, "action": action, "type": kind}
                if action == 1:
                    entry["data"] = data
                upload.append(entry)
            download = self.outside[kind]
            self.outside[kind] = []
            version = self.version[kind]
        answer = {"status": 0, "download": {"data_version": version, "size": len(download), "data": download}}
        if fault.get("noupload") != "1":
            answer["upload"] = {"data_version": version, "size": len(upload), "data": upload}
        if "cookie" in fault:
            answer["cookie"] = {"need_set_cookie": 1, "zquss": fault["cookie"]}
        return self.json(answer, fault, req)

    def upload(self, req):
        with self.lock:
            self.forms.append(urllib.parse.parse_qsl(req.body.decode("utf-8", "replace"), keep_blank_values=True))
        return self.json({"status": 0})

    def sync_status(self, req):
        with self.lock:
            return self.json({"status": 0, "data_size": sum(len(v) for v in self.items.values()),
                              "data_version": self.version[0]})

    def control(self, req):
        q = req.query
        action = req.path[len("/_account/"):]
        if action == "change":
            kind, act, cid = int(q.get("type", "0")), int(q.get("action", "0")), int(q.get("id", "0"))
            data = json.loads(req.body.decode("utf-8")) if req.body else {}
            with self.lock:
                if act == 0 and cid == 0:
                    cid = self.next_id
                    self.next_id += 1
                if act == 2:
                    self.items[kind].pop(cid, None)
                else:
                    self.items[kind][cid] = data
                self.version[kind] += 1
                entry = {"id": cid, "action": act, "type": kind}
                if act != 2:
                    entry["data"] = data
                self.outside[kind].append(entry)
            return self.core.Answer(json.dumps({"id": cid}), content_type="application/json")
        if action == "fault":
            keys = dict(item.split(":", 1) for item in q.get("apply", "").split(";") if ":" in item)
            with self.lock:
                self.faults.append([int(q.get("times", "1")), keys])
            return self.core.Answer(b"ok")
        if action == "reset":
            self.reset()
            return self.core.Answer(b"ok")
        if action == "state":
            with self.lock:
                state = {"items": {str(k): {str(i): d for i, d in v.items()} for k, v in self.items.items()},
                         "version": {str(k): v for k, v in self.version.items()}, "forms": self.forms}
            return self.core.Answer(json.dumps(state, ensure_ascii=False).encode("utf-8"),
                                    content_type="application/json")
        return self.core.Answer(b"unknown", status=404)


def register(service):
    import sys
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    account = Account(core)
    service.state["account"] = account
    service.route("/user/sync", account.sync)
    service.route("/user/upload", account.upload)
    service.route("/user/get_sync_status", account.sync_status)
    service.route("/_account/", account.control)
