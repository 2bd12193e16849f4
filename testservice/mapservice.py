#!/usr/bin/env python3
"""Local map service for the engine's tests and the demo host.

Serves on 127.0.0.1 only, on a port chosen at start (printed as "LISTENING <port>" and, with
--port-file, written to a file). Standard library only.

Core behaviour that every route shares:
  * HTTP/1.1 with keep-alive; every request is logged (see /_log) with the id of the connection it
    came on, so tests can see reuse.
  * Range requests ("bytes=a-b", "bytes=a-") answered 206 with Content-Range; a body is the same for
    the same URL, so ranges of one URL fit together.
  * Faults on request through query keys, on any route:
        slow=MS        wait before answering
        status=CODE    answer with that status
        location=TEXT  answer 302 with TEXT as its Location, exactly as given (relative forms stay
                       relative: "/path", "../path", "name?q", "?q", "//host:port/path")
        norange=1      ignore Range (200 with the whole body)
        gzip=1         gzip the body (Content-Encoding: gzip)
        badgzip=1      a gzip body that does not decode
        chunked=1      chunked transfer coding
        close=1        neither length nor chunking: the body ends when the connection closes
        cut=N          announce the whole body, send N bytes of it, close
        cutonce=N      like cut, only the first time this URL and range are asked for
        badlen=D       announce a Content-Length D bytes off the real one (then close)
        checkcode=V    send a "CheckCode: V" header
        badrange=1     a range that does not start at 0 is answered one byte later than asked
        change=1       the CheckCode changes with every request (the file changes under a download)
        changeafter=N  the CheckCode is "v0" for the first N requests of this URL, then "v1"
  * The relay form "/?qt=rg&url=<encoded URL>" fetches the URL (on 127.0.0.1 only) with the request's
    Range header and passes the answer through. Other "/?qt=..." queries go to handlers that route
    modules register with service.qt_route(qt, handler).
  * A request carrying "X-Online-Host" for another host:port is forwarded there (127.0.0.1 only), as a
    mobile operator's gateway does. Faults of the gateway, by query keys of the forwarded URL:
        proxygunzip=1  the gateway decodes a gzip answer and drops its Content-Encoding
        wmlonce=1      the first time a URL passes, the gateway answers with its own WML page whose
                       card forwards to the same URL
  * Redirects (/redirect?to=PATH&hops=N, /redirect?loop=1) give an absolute Location; the location
    key above gives any other.
  * A hostile mode, off unless --hostile SEED or GET /_hostile?seed=SEED asks for it, damages any
    answer of any route (cut, bit-flipped, emptied, wrong JSON types, huge, slowed past the
    time-outs), chosen by the seed; hostile.py says how, and /_hostile controls it and tells what
    was done. The request log names the damage of each answer ("hostile").
Routes of the service's own URLs live in routes_*.py modules beside this file; each defines
register(service) and calls service.route(prefix, handler).
"""

import argparse
import glob
import gzip
import hashlib
import http.client
import importlib.util
import io
import itertools
import json
import os
import re
import socketserver
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Answer:
    """What a route returns; the core applies ranges and faults to it."""

    def __init__(self, body=b"", status=200, content_type="application/octet-stream", headers=None, raw=False):
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.status = status
        self.content_type = content_type
        self.headers = dict(headers or {})
        self.raw = raw  # passed through as it is: no range, gzip or CheckCode applied


def generated_body(size, seed=0):
    """Deterministic bytes: every 32-byte block is a digest of (seed, block number)."""
    out = bytearray()
    for block in range((size + 31) // 32):
        out += hashlib.sha256(b"%d:%d" % (seed, block)).digest()
    return bytes(out[:size])


class Service:
    def __init__(self, data_dir):
        self.data_dir = os.path.abspath(data_dir) if data_dir else None
        self.routes = []  # (prefix, handler)
        self.log = []
        self.log_lock = threading.Lock()
        # Requests (other than the test controls) received and not yet answered, and all received:
        # what a client waiting for the map to settle asks through /_activity.
        self.pending = 0
        self.received = 0
        self.counter = itertools.count(1)
        self.change_counter = itertools.count(1)
        self.conn_counter = itertools.count(1)
        self.cut_done = set()
        self.gen_cache = {}
        self.state = {}  # shared state for route modules
        self.qt_routes = {}
        self.url_counts = {}
        self.wml_done = set()
        self.port = 0
        self.hostile = load_file_module("hostile", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                               "hostile.py")).Hostile()
        self.route("/_log", self.route_log)
        self.route("/_hostile", self.route_hostile)
        self.route("/_activity", self.route_activity)
        self.route("/gen/", self.route_gen)
        self.route("/zeros/", self.route_zeros)
        self.route("/file/", self.route_file)
        self.route("/echo", self.route_echo)
        self.route("/redirect", self.route_redirect)
        self.qt_route("rg", self.route_relay)

    def qt_route(self, qt, handler):
        self.qt_routes[qt] = handler

    def route(self, prefix, handler):
        self.routes.append((prefix, handler))
        self.routes.sort(key=lambda r: -len(r[0]))

    def find(self, path, query=None):
        if path == "/" and query is not None and query.get("qt") in self.qt_routes:
            return self.qt_routes[query["qt"]]
        for prefix, handler in self.routes:
            if path == prefix or path.startswith(prefix):
                return handler
        return None

    # Core routes -------------------------------------------------------------------------

    def route_log(self, req):
        with self.log_lock:
            entries = list(self.log)
            if req.query.get("clear") == "1":
                self.log.clear()
        return Answer(json.dumps(entries), content_type="application/json")

    def route_activity(self, req):
        with self.log_lock:
            counts = {"pending": self.pending, "received": self.received}
        return Answer(json.dumps(counts), content_type="application/json")

    def route_hostile(self, req):
        return Answer(self.hostile.configure(req.query), content_type="application/json")

    def route_gen(self, req):
        m = re.match(r"^/gen/(\d+)", req.path)
        if not m:
            return Answer(b"bad size", status=400)
        size = int(m.group(1))
        if size > 256 * 1024 * 1024:
            return Answer(b"too large", status=400)
        seed = int(req.query.get("seed", "0"))
        key = (size, seed)
        body = self.gen_cache.get(key)
        if body is None:
            body = generated_body(size, seed)
            if size <= 16 * 1024 * 1024:
                self.gen_cache[key] = body
        return Answer(body)

    def route_zeros(self, req):
        m = re.match(r"^/zeros/(\d+)", req.path)
        if not m or int(m.group(1)) > 256 * 1024 * 1024:
            return Answer(b"bad size", status=400)
        return Answer(bytes(int(m.group(1))))

    def route_file(self, req):
        if not self.data_dir:
            return Answer(b"no data folder", status=404)
        name = req.path[len("/file/"):]
        full = os.path.realpath(os.path.join(self.data_dir, name))
        if not full.startswith(self.data_dir + os.sep) or not os.path.isfile(full):
            return Answer(b"not found", status=404)
        with open(full, "rb") as f:
            return Answer(f.read())

    def route_echo(self, req):
        headers = {"X-Echo-Method": req.method}
        return Answer(req.body, content_type=req.headers.get("Content-Type", "application/octet-stream"),
                      headers=headers)

    def route_redirect(self, req):
        target = req.query.get("to", "/gen/16")
        hops = int(req.query.get("hops", "1"))
        if req.query.get("loop") == "1":
            target = req.raw_path
        elif hops > 1:
            target = "/redirect?" + urllib.parse.urlencode({"to": target, "hops": hops - 1})
        if target.startswith("/"):
            target = "http://%s%s" % (req.headers.get("Host", "127.0.0.1:%d" % self.port), target)
        return Answer(b"", status=302, headers={"Location": target})

    def route_relay(self, req):
        url = req.query.get("url", "")
        parts = urllib.parse.urlsplit(url)
        if parts.scheme != "http" or parts.hostname not in ("127.0.0.1", "localhost"):
            return Answer(b"relay refused", status=403)
        headers = {}
        if req.headers.get("Range"):
            headers["Range"] = req.headers["Range"]
        target = parts.path or "/"
        if parts.query:
            target += "?" + parts.query
        try:
            status, out, body = fetch(parts.hostname, parts.port or 80, "GET", target, headers, None)
        except (OSError, http.client.HTTPException):
            return Answer(b"relay: no whole answer", status=502)
        return Answer(body, status=status, headers=out, content_type=out.pop("Content-Type", "application/octet-stream"),
                      raw=True)


HOP_HEADERS = ("connection", "keep-alive", "proxy-connection", "transfer-encoding", "content-length", "x-online-host",
               "server", "date")


def fetch(host, port, method, target, headers, body):
    """One request to a server on loopback; (status, headers without hop-by-hop ones, body)."""
    conn = http.client.HTTPConnection(host, port, timeout=60)
    try:
        conn.request(method, target, body=body, headers=headers)
        resp = conn.getresponse()
        data = resp.read()
        out = {k: v for k, v in resp.getheaders() if k.lower() not in HOP_HEADERS}
        return resp.status, out, data
    finally:
        conn.close()


class Request:
    def __init__(self, handler, method, body):
        parsed = urllib.parse.urlsplit(handler.path)
        self.method = method
        self.raw_path = handler.path
        self.path = parsed.path
        self.query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
        self.headers = handler.headers
        self.body = body
        self.handler = handler


def parse_range(value, total):
    m = re.match(r"^bytes=(\d+)-(\d*)$", value.strip())
    if not m:
        return None
    start = int(m.group(1))
    end = int(m.group(2)) if m.group(2) else total - 1
    if start >= total or end < start:
        return "unsatisfiable"
    return start, min(end, total - 1)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MapService/1"

    def setup(self):
        super().setup()
        self.conn_id = next(self.server.service.conn_counter)

    def log_message(self, fmt, *args):  # quiet; the request log is the record
        pass

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_HEAD(self):
        self.handle_any("HEAD")

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        n = int(length)
        if n < 0 or n > 64 * 1024 * 1024:
            raise ValueError("body size")
        return self.rfile.read(n)

    def handle_any(self, method):
        service = self.server.service
        try:
            body = self.read_body()
        except ValueError:
            self.send_error(400)
            return
        req = Request(self, method, body)
        counted = not req.path.startswith("/_")
        if counted:
            with service.log_lock:
                service.pending += 1
                service.received += 1
        try:
            self.answer_request(service, req, method, body)
        finally:
            if counted:
                with service.log_lock:
                    service.pending -= 1

    def answer_request(self, service, req, method, body):
        entry = {
            "n": next(service.counter),
            "conn": self.conn_id,
            "method": method,
            "path": req.path,
            "target": self.path,
            "query": req.query,
            "headers": {k: v for k, v in self.headers.items()},
            "body_len": len(body),
            "body_md5": hashlib.md5(body).hexdigest(),
        }
        via = self.headers.get("X-Online-Host")
        own = ("127.0.0.1:%d" % service.port, "localhost:%d" % service.port)
        if via and via not in own:
            entry["proxied_to"] = via
        self.damage, self.damage_rng = "pass", None
        # The test controls (/_log, /_hostile, /_search/, ...) are never damaged.
        if not req.path.startswith("/_") and not (via and via not in own):
            self.damage, self.damage_rng = service.hostile.choose(entry["n"], method, self.path)
            if self.damage != "pass":
                entry["hostile"] = self.damage
        if req.path not in ("/_log", "/_activity"):
            with service.log_lock:
                service.log.append(entry)
        if via and via not in own:
            self.forward(req, via)
            return
        q = req.query
        slow = q.get("slow")
        if slow:
            time.sleep(int(slow) / 1000.0)
        if self.damage == "slow":
            time.sleep(service.hostile.slow_ms / 1000.0)
        handler = service.find(req.path, q)
        answer = handler(req) if handler else Answer(b"not found", status=404)
        if q.get("slow") and not slow:
            # A route's fault (apply=slow:MS) is added to the query by its handler.
            time.sleep(int(q["slow"]) / 1000.0)
        if "status" in q:
            answer = Answer(b"fault %s" % q["status"].encode(), status=int(q["status"]))
        if "location" in q:
            answer = Answer(b"", status=302, headers={"Location": q["location"]})
        self.send_answer(req, answer)

    def forward(self, req, via):
        """The gateway's side: the request goes on to the host it names."""
        service = self.server.service
        host, _, port = via.partition(":")
        if host not in ("127.0.0.1", "localhost"):
            self.send_answer(req, Answer(b"gateway refused", status=502))
            return
        q = req.query
        if q.get("wmlonce") == "1":
            with service.log_lock:
                first = req.raw_path not in service.wml_done
                service.wml_done.add(req.raw_path)
            if first:
                page = ('<?xml version="1.0"?>\n<!DOCTYPE wml>\n<wml><card id="c1">'
                        '<onevent type="onenterforward"><go href="http://%s%s"/></onevent>'
                        '</card></wml>' % (via, req.raw_path)).encode()
                self.send_response(200)
                self.send_header("CONTENT_TYPE", "text/vnd.wap.wml")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
                return
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_HEADERS and k.lower() != "host"}
        headers["Host"] = via
        try:
            status, out, body = fetch(host, int(port or 80), req.method, self.path, headers,
                                      req.body if req.method == "POST" else None)
        except OSError:
            self.send_answer(req, Answer(b"gateway: no answer", status=504))
            return
        if q.get("proxygunzip") == "1" and out.get("Content-Encoding", "").lower() == "gzip":
            body = gzip.decompress(body)
            del out["Content-Encoding"]
        self.send_response(status)
        for k, v in out.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if req.method != "HEAD":
            self.wfile.write(body)

    def send_answer(self, req, answer):
        service = self.server.service
        q = req.query
        if answer.raw:
            q = {k: v for k, v in q.items() if k not in ("checkcode", "change", "changeafter", "gzip", "badgzip", "norange")}
        body = answer.body
        damage = getattr(self, "damage", "pass")
        if damage in ("flip", "empty", "types", "huge"):
            body = service.hostile.damage_body(damage, body, self.damage_rng)
        status = answer.status
        headers = dict(answer.headers)
        headers.setdefault("Content-Type", answer.content_type)
        if "checkcode" in q:
            headers["CheckCode"] = q["checkcode"]
        if q.get("change") == "1":
            headers["CheckCode"] = "v%d" % next(service.change_counter)
        if "changeafter" in q:
            with service.log_lock:
                seen = service.url_counts.get(req.path, 0)
                service.url_counts[req.path] = seen + 1
            headers["CheckCode"] = "v0" if seen < int(q["changeafter"]) else "v1"
        if q.get("gzip") == "1" and status == 200:
            body = gzip.compress(body)
            headers["Content-Encoding"] = "gzip"
        if q.get("badgzip") == "1":
            good = gzip.compress(body if body else b"x" * 100)
            body = good[:10] + bytes(b ^ 0x5A for b in good[10:-8]) + good[-8:]
            headers["Content-Encoding"] = "gzip"
        rng = self.headers.get("Range")
        if rng and status == 200 and q.get("norange") != "1" and not answer.raw:
            r = parse_range(rng, len(body))
            if r == "unsatisfiable":
                status, body = 416, b""
                headers["Content-Range"] = "bytes */%d" % len(answer.body)
            elif r:
                start, end = r
                if q.get("badrange") == "1" and 0 < start < end:
                    start += 1
                headers["Content-Range"] = "bytes %d-%d/%d" % (start, end, len(body))
                body = body[start:end + 1]
                status = 206
        cut = None
        if "cut" in q:
            cut = int(q["cut"])
        if "cutonce" in q:
            key = (req.raw_path, rng)
            with service.log_lock:
                if key not in service.cut_done:
                    service.cut_done.add(key)
                    cut = int(q["cutonce"])
        if damage == "cut":
            cut = self.damage_rng.randrange(len(body)) if body else 0
            if not body:
                body = b"\0" * (1 + self.damage_rng.randrange(4096))
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        if q.get("chunked") == "1":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if req.method != "HEAD":
                for i in range(0, len(body), 1000):
                    piece = body[i:i + 1000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            return
        if q.get("close") == "1":
            self.send_header("Connection", "close")
            self.end_headers()
            if req.method != "HEAD":
                self.wfile.write(body)
            self.close_connection = True
            return
        announced = len(body)
        if "badlen" in q:
            announced = max(0, len(body) + int(q["badlen"]))
            self.close_connection = True
        self.send_header("Content-Length", str(announced))
        self.end_headers()
        if req.method == "HEAD":
            return
        if cut is not None:
            self.wfile.write(body[:cut])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # A client that goes away mid-answer is part of the tests (cancels, cuts, time-outs).
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def load_file_module(name, path):
    """The Python module in the file at path, loaded under name."""
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def load_mapgen_module(name):
    """One of the sample-data generator's modules (tools/mapgen), which route modules answer from;
    its folder goes on the path so that its modules find each other."""
    folder = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools", "mapgen")
    if folder not in sys.path:
        sys.path.insert(0, folder)
    return load_file_module("mapgen_" + name, os.path.join(folder, name + ".py"))


def load_route_modules(service):
    here = os.path.dirname(os.path.abspath(__file__))
    for path in sorted(glob.glob(os.path.join(here, "routes_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        load_file_module(name, path).register(service)


def stop_with_parent():
    """Ends the service when the process that started it is gone, also one that crashed or was
    killed before it could stop the service, so that no run leaves a server behind."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file")
    ap.add_argument("--data", help="folder served under /file/ and used by route modules")
    ap.add_argument("--hostile", type=int, metavar="SEED", help="damage answers, chosen by this seed (see hostile.py)")
    ap.add_argument("--hostile-rate", type=int, default=60, metavar="PERCENT", help="share of answers damaged")
    args = ap.parse_args(argv)
    service = Service(args.data)
    if args.hostile is not None:
        service.hostile.configure({"seed": str(args.hostile), "rate": str(args.hostile_rate)})
    load_route_modules(service)
    server = Server(("127.0.0.1", args.port), Handler)
    server.service = service
    port = server.server_address[1]
    service.port = port
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    stop_with_parent()
    print("LISTENING %d" % port, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
