"""Car routes scripted by a test: a test lays out a drive, writes the car route answer to a file and
loads it here under a name; a car route request whose end keyword is that name is answered with it.
Every other car request goes to the route it would reach without this module.

  GET /_trip/load?name=N&file=PATH   keeps the JSON answer in the file under N ("ok")
  GET /_trip/reset                   forgets every loaded answer

This module wraps the car route of routes_search.py, which the loader (sorted by file name)
registers first.
"""

import json
import threading
import urllib.parse


class TripRoutes:
    def __init__(self, core, plain_car):
        self.core = core
        self.plain_car = plain_car
        self.lock = threading.Lock()
        self.answers = {}

    def car(self, req):
        try:
            end = json.loads(req.query.get("en", "{}")).get("keyword", "")
        except ValueError:
            end = ""
        with self.lock:
            answer = self.answers.get(end)
        if answer is None:
            return self.plain_car(req)
        return self.core.Answer(answer, content_type="application/json")

    def control(self, req):
        if req.path == "/_trip/reset":
            with self.lock:
                self.answers.clear()
            return self.core.Answer(b"ok")
        if req.path == "/_trip/load":
            name = req.query.get("name", "")
            try:
                with open(req.query.get("file", ""), "rb") as f:
                    body = f.read()
                json.loads(body)
            except (OSError, ValueError) as e:
                return self.core.Answer(("cannot load: %s" % e).encode(), status=400)
            with self.lock:
                self.answers[name] = body
            return self.core.Answer(b"ok")
        return self.core.Answer(b"unknown", status=404)


def register(service):
    import sys
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    plain = service.qt_routes.get("car")
    if plain is None:
        raise RuntimeError("routes_trip needs the car route of routes_search registered first")
    trips = TripRoutes(core, plain)
    service.qt_route("car", trips.car)
    service.route("/_trip/", trips.control)
