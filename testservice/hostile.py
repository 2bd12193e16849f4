"""Hostile answers of the local map service: the service as a broken or malicious server would be.

Off unless asked for (the command line's --hostile SEED, or GET /_hostile?seed=SEED). When on,
every answer of every route may be damaged in one of these ways, chosen from the seed, the
request's URL and how often that URL was asked for (so that a seed gives the same damage to the
same request whatever order parallel requests come in):
    cut    the whole length announced, a part of the body sent, the connection closed
    flip   a few bits of the body flipped
    empty  200 with an empty body
    types  a JSON body with values of the wrong JSON type (a number for a text, a list for an
           object, null, ...); a body that is not JSON is replaced by a JSON object
    huge   the body followed by several megabytes of filler, its length announced
    slow   the answer held back past the engine's time-outs (slow_ms), then sent as it is
    pass   the answer as it is
Control, on the service's own route /_hostile (it and the other test controls under "/_" are
never damaged):
    seed=N          switch on with seed N (and forget the per-URL counts)
    off=1           switch off
    rate=P          percent of answers damaged (default 60)
    kinds=a,b       only these kinds of damage
    paths=a,b       only answers whose request target (path and query) holds one of these texts,
                    e.g. "qt%3Dcar%26" (URL-encoded) for the car routes alone; empty: every answer
    slow_ms=MS      how long a slow answer waits (default 12000, past the 10 s time-outs)
    clear=1         forget the record of damage done
The answer is a JSON record: whether it is on, its settings, and "done", one entry for each
damaged answer: {"n": the request's number in /_log, "path", "kind"}.
"""

import hashlib
import json
import random
import threading

KINDS = ("cut", "flip", "empty", "types", "huge", "slow")


class Hostile:
    def __init__(self):
        self.lock = threading.Lock()
        self.on = False
        self.seed = 0
        self.rate = 60
        self.kinds = list(KINDS)
        self.paths = []
        self.slow_ms = 12000
        self.counts = {}
        self.done = []

    def configure(self, query):
        with self.lock:
            if "seed" in query:
                self.seed = int(query["seed"])
                self.on = True
                self.counts = {}
            if query.get("off") == "1":
                self.on = False
            if "rate" in query:
                self.rate = max(0, min(100, int(query["rate"])))
            if "kinds" in query:
                wanted = [k for k in query["kinds"].split(",") if k in KINDS]
                self.kinds = wanted or list(KINDS)
            if "paths" in query:
                self.paths = [p for p in query["paths"].split(",") if p]
            if "slow_ms" in query:
                self.slow_ms = max(0, int(query["slow_ms"]))
            if query.get("clear") == "1":
                self.done = []
            return json.dumps({"on": self.on, "seed": self.seed, "rate": self.rate, "kinds": self.kinds,
                               "paths": self.paths, "slow_ms": self.slow_ms, "done": self.done})

    def choose(self, n, method, raw_path):
        """The damage for request n (its number in the log) and a generator for its details;
        ("pass", None) when the answer goes as it is."""
        with self.lock:
            if not self.on:
                return "pass", None
            if self.paths and not any(p in raw_path for p in self.paths):
                return "pass", None
            key = method + " " + raw_path
            count = self.counts.get(key, 0)
            self.counts[key] = count + 1
            digest = hashlib.sha256(("%d|%s|%d" % (self.seed, key, count)).encode("utf-8", "surrogatepass")).digest()
            rng = random.Random(digest)
            if rng.randrange(100) >= self.rate:
                return "pass", None
            kind = rng.choice(self.kinds)
            self.done.append({"n": n, "path": raw_path.split("?")[0], "kind": kind})
            return kind, rng

    @staticmethod
    def damage_body(kind, body, rng):
        """The body after damage of the kinds that change it (flip, empty, types, huge)."""
        if kind == "flip" and body:
            out = bytearray(body)
            for _ in range(1 + rng.randrange(8)):
                at = rng.randrange(len(out))
                out[at] ^= 1 << rng.randrange(8)
            return bytes(out)
        if kind == "empty":
            return b""
        if kind == "types":
            return wrong_types(body, rng)
        if kind == "huge":
            filler = (b"\x00\xff{[\"" + bytes(range(256))) * 8
            size = (2 + rng.randrange(6)) * 1024 * 1024
            return body + (filler * (size // len(filler) + 1))[:size]
        return body


def wrong_types(body, rng):
    """A JSON body with some of its values replaced by values of other JSON types."""
    try:
        text = body.decode("utf-8")
        value = json.loads(text)
    except (UnicodeDecodeError, ValueError):
        return json.dumps({"error": 0, "content": [1, "x", None]}).encode()

    others = [lambda: None, lambda: -2147483649, lambda: 1e308, lambda: "", lambda: "text",
              lambda: [], lambda: {}, lambda: True, lambda: [None, 1, "a"], lambda: {"": None}]

    def walk(v, depth):
        if depth > 64:
            return v
        if rng.randrange(4) == 0:
            new = rng.choice(others)()
            if type(new) is not type(v):
                return new
        if isinstance(v, dict):
            return {k: walk(x, depth + 1) for k, x in v.items()}
        if isinstance(v, list):
            return [walk(x, depth + 1) for x in v]
        return v

    return json.dumps(walk(value, 0), ensure_ascii=False).encode("utf-8")
