"""The log service: usage and page-view logs "/net.gif", navigation track files "/up" and the
device-information form "/c".

  GET  /net.gif?qt=tj|ll|pv&...   answered 200 "ok"; the query is kept
  POST /up                         multipart body; the part "datafile" is kept (name and bytes);
                                   answered 200, or the status chosen with /_logs/upstatus
  POST /c                          form body (UTF-8, URL-encoded); kept with a verdict on its
                                   check value "descri":
                                     "match" / "mismatch"  recomputed with the DES helper named by
                                                           $ME_DES_BLOCK (one block through nettle)
                                     "unchecked"           no helper: only the form's shape is seen
                                     "badform"             keys missing or unexpected
Control routes for tests:
  GET /_logs/state            JSON {"gif": [query...], "up": [{"filename", "md5", "size", "status"}],
                              "c": [{"form", "verdict", "expected"}]}
  GET /_logs/file?n=I         the bytes of the I-th kept track file
  GET /_logs/upstatus?code=C  "/up" answers C from now on (200 again after reset)
  GET /_logs/gifstatus?code=C "/net.gif" answers C from now on (200 again after reset)
  GET /_logs/reset            forget everything
The check value: check text = key=value of mb, ap, os, im, resid, channel, screen, dpi, ver with
nothing between; its GBK bytes as Base64; the MD5 digest text of that; DES key = digest text [0, 8),
input = digest text [8, 16); the Base64 of the encrypted block up to its first zero byte.
"""

import base64
import hashlib
import json
import os
import subprocess
import threading
import urllib.parse

FORM_KEYS = ["mb", "uid", "ap", "pt", "os", "sv", "im", "imrand", "imsi", "cpu", "glr", "glv", "resid",
             "channel", "net", "screen", "dpi", "rom", "ver", "descri"]
SIGNED_KEYS = ["mb", "ap", "os", "im", "resid", "channel", "screen", "dpi", "ver"]
KEY_SLICE = (0, 8)
INPUT_SLICE = (8, 16)


def check_value(form, helper):
    text = "".join(k + "=" + form.get(k, "") for k in SIGNED_KEYS)
    digest = hashlib.md5(base64.b64encode(text.encode("gbk"))).hexdigest()
    key = digest[KEY_SLICE[0]:KEY_SLICE[1]].encode("ascii")
    block = digest[INPUT_SLICE[0]:INPUT_SLICE[1]].encode("ascii")
    out = subprocess.run([helper, key.hex(), block.hex()], capture_output=True, check=True, text=True)
    result = bytes.fromhex(out.stdout.strip())
    return base64.b64encode(result.split(b"\0", 1)[0]).decode("ascii")


def multipart_parts(body, content_type):
    marker = "boundary="
    if marker not in content_type:
        return {}
    boundary = content_type.split(marker, 1)[1].strip().strip('"').encode()
    parts = {}
    for chunk in body.split(b"--" + boundary):
        if chunk.startswith(b"--") or b"\r\n\r\n" not in chunk:
            continue
        head, data = chunk.split(b"\r\n\r\n", 1)
        if data.endswith(b"\r\n"):
            data = data[:-2]
        disposition = {}
        for line in head.decode("latin-1").split("\r\n"):
            if line.lower().startswith("content-disposition:"):
                for item in line.split(";")[1:]:
                    if "=" in item:
                        k, v = item.strip().split("=", 1)
                        disposition[k] = v.strip('"')
        if "name" in disposition:
            parts[disposition["name"]] = (disposition.get("filename", ""), data)
    return parts


class LogService:
    def __init__(self, core):
        self.core = core
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.gif = []
            self.up = []
            self.files = []
            self.forms = []
            self.up_status = 200
            self.gif_status = 200

    def net_gif(self, req):
        if req.path != "/net.gif":
            return self.core.Answer(b"not found", status=404)
        with self.lock:
            self.gif.append(dict(req.query))
            status = self.gif_status
        return self.core.Answer(b"ok" if status == 200 else b"refused", status=status)

    def upload(self, req):
        if req.path != "/up":
            return self.core.Answer(b"not found", status=404)
        parts = multipart_parts(req.body, req.headers.get("Content-Type", ""))
        name, data = parts.get("datafile", ("", b""))
        with self.lock:
            status = self.up_status
            self.up.append({"filename": name, "md5": hashlib.md5(data).hexdigest(), "size": len(data),
                            "status": status, "fields": sorted(parts)})
            self.files.append(data)
        return self.core.Answer(b"ok" if status == 200 else b"refused", status=status)

    def device(self, req):
        if req.path != "/c":
            return self.core.Answer(b"not found", status=404)
        form = dict(urllib.parse.parse_qsl(req.body.decode("utf-8"), keep_blank_values=True))
        entry = {"form": form, "expected": None}
        helper = os.environ.get("ME_DES_BLOCK", "")
        if sorted(form) != sorted(FORM_KEYS):
            entry["verdict"] = "badform"
        elif not helper:
            entry["verdict"] = "unchecked"
        else:
            entry["expected"] = check_value(form, helper)
            entry["verdict"] = "match" if entry["expected"] == form["descri"] else "mismatch"
        with self.lock:
            self.forms.append(entry)
        return self.core.Answer(b"ok")

    def control(self, req):
        action = req.path[len("/_logs/"):]
        if action == "state":
            with self.lock:
                state = {"gif": list(self.gif), "up": list(self.up), "c": list(self.forms)}
            return self.core.Answer(json.dumps(state), content_type="application/json")
        if action == "file":
            with self.lock:
                n = int(req.query.get("n", "-1"))
                if not 0 <= n < len(self.files):
                    return self.core.Answer(b"no such file", status=404)
                return self.core.Answer(self.files[n])
        if action == "upstatus":
            with self.lock:
                self.up_status = int(req.query.get("code", "200"))
            return self.core.Answer(b"ok")
        if action == "gifstatus":
            with self.lock:
                self.gif_status = int(req.query.get("code", "200"))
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
    logs = LogService(core)
    service.state["logs"] = logs
    service.route("/net.gif", logs.net_gif)
    service.route("/up", logs.upload)
    service.route("/c", logs.device)
    service.route("/_logs/", logs.control)
