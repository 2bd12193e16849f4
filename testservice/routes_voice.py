"""Voice search: POST "/echo.fcgi?<device suffix>" with a multipart form of text fields and the
speech segment as the data part "content".

Every request's fields are logged in order (the data part as its length and first bytes). Answers
come from a script the test sets; without one the answer has no "content" (segment taken).

  GET  /_voice/script?s=S   S: a JSON list of {"body": <answer JSON or text>, "slow": MS}, used in order
  GET  /_voice/log      JSON list of {"query": ..., "fields": [[name, value], ...]}
  GET  /_voice/reset
"""

import json
import threading
import time


def parse_multipart(content_type, body):
    marker = "boundary="
    if marker not in content_type:
        return []
    boundary = content_type.split(marker, 1)[1].strip().strip('"').encode()
    fields = []
    for part in body.split(b"--" + boundary):
        if b"\r\n\r\n" not in part:
            continue
        head, data = part.split(b"\r\n\r\n", 1)
        if data.endswith(b"\r\n"):
            data = data[:-2]
        name = None
        for line in head.decode("latin-1").split("\r\n"):
            if line.lower().startswith("content-disposition") and 'name="' in line:
                name = line.split('name="', 1)[1].split('"', 1)[0]
        if name is None:
            continue
        if name == "content":
            fields.append([name, "%d:%s" % (len(data), data[:8].hex())])
        else:
            fields.append([name, data.decode("utf-8", "replace")])
    return fields


class VoiceService:
    def __init__(self, core):
        self.core = core
        self.lock = threading.Lock()
        self.log = []
        self.script = []

    def echo(self, req):
        fields = parse_multipart(req.headers.get("Content-Type", ""), req.body or b"")
        with self.lock:
            self.log.append({"query": req.raw_path.split("?", 1)[1] if "?" in req.raw_path else "",
                             "fields": fields})
            step = self.script.pop(0) if self.script else {"body": {"result": {"err_no": 0}}}
        if step.get("slow"):
            time.sleep(step["slow"] / 1000.0)
        body = step["body"]
        text = body if isinstance(body, str) else json.dumps(body, ensure_ascii=False)
        return self.core.Answer(text, content_type="application/json")

    def control(self, req):
        with self.lock:
            if req.path == "/_voice/script":
                self.script = json.loads(req.query.get("s", "[]"))
                return self.core.Answer(b"ok")
            if req.path == "/_voice/reset":
                self.log, self.script = [], []
                return self.core.Answer(b"ok")
            return self.core.Answer(json.dumps(self.log, ensure_ascii=False), content_type="application/json")


def register(service):
    import sys
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    v = VoiceService(core)
    service.state["voice"] = v
    service.route("/echo.fcgi", v.echo)
    service.route("/_voice/", v.control)
