"""Search and route answers over a generated city (tools/mapgen's city.json).

When the map service runs on a generated city, the search routes (routes_search.py) hand every
request to CitySearch, which answers from that city in the same JSON forms as the fixture answers:

  keyword search (qt=s, qt=con)  places whose name or address holds the keyword, or whose kind a
                                 kind word names (医院 the hospitals, 学校 the schools, ...), an
                                 exact name first, then nearest to the centre of the view bound b
  nearby search (qt=nb)          places within r of the place uid (or of the bound's centre) that
                                 match the keyword (all when it is empty), nearest first
  area search (qt=bd2)           matching places inside the rectangle ar
  place detail (qt=inf)          a place by uid ("c<id>"), or a bus stop ("bs<line>_<n>")
  current city (qt=cen)          the city (code 131, the code of its offline package)
  bus line (qt=bsl)              a line of the city by uid ("bl<n>"); a keyword search for a
                                 line's name ("1路") answers the line's stops
  suggestions (/su)              names of matching places, nearest first
  reverse geocoding (/api?qt=rgc) the district and the nearest road of a point, with the places
                                 around it
  routes (qt=car, walk2, bus)    a shortest path over the city's road graph (mapgen's roadgraph):
                                 car on every road (time by class), walking on arterials and
                                 streets at 1.2 m/s, bus plans over the city's bus lines with the
                                 walks to and from the stops; start and goal by uid, by point or by
                                 name (an exact place name, else the best keyword hit)

Coordinates go out in hundredths of map units, as the engine reads them.  Places are matched on
names and addresses only: the places of the city have no telephone numbers or ratings.
"""

import math

CITY_CODE = 131

# Kind words of a keyword search: a keyword that is one of them matches the places of the kind.
KIND_WORDS = {
    "hospital": ("医院", "hospital"),
    "school": ("学校", "中学", "大学", "学院", "school"),
    "hotel": ("酒店", "宾馆", "住宿", "hotel"),
    "restaurant": ("餐馆", "餐厅", "美食", "饭店", "restaurant"),
    "bank": ("银行", "bank"),
    "mall": ("购物", "商场", "商店", "mall"),
    "subway": ("地铁", "subway"),
    "scenic": ("景区", "景点", "scenic"),
    "government": ("政府", "government"),
    "park_name": ("公园", "park"),
    "water_name": ("湖泊", "lake"),
}

# Speeds in metres a second: car by road class, walking everywhere.
CAR_SPEED = {"expressway": 22.0, "arterial": 13.0, "street": 8.0}
WALK_SPEED = 1.2
BUS_SPEED = 7.0
WALK_TO_STOP = 900      # the farthest walk to or from a stop
COMPASS = ["北", "东北", "东", "东南", "南", "西南", "西", "西北"]


def bearing(a, b):
    """Degrees clockwise from north of the way from a to b (y is north)."""
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1])) % 360


def turn_text(before, after):
    """The turn from a heading to the next one."""
    d = (after - before + 540) % 360 - 180
    if abs(d) < 25:
        return "直行"
    if abs(d) > 150:
        return "掉头"
    return ("右转" if d > 0 else "左转") if abs(d) >= 60 else ("向右前方" if d > 0 else "向左前方")


def parse_box(text):
    """(l, t, r, b) of "(l,t;r,b)", or None."""
    try:
        a, b = text.strip("()").split(";")
        l, t = (int(float(v)) for v in a.split(","))
        r, bo = (int(float(v)) for v in b.split(","))
        return l, t, r, bo
    except ValueError:
        return None


def dist(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


class CitySearch:
    def __init__(self, codec, city, graph_module):
        self.codec = codec            # routes_search: the geometry encoding and the answer forms
        self.city = city
        self.name = city["name"]
        self.centre = tuple(city["centre"])
        self.places = city["places"]
        self.by_uid = {"c%d" % p["id"]: p for p in self.places}
        self.lines = city.get("bus_lines", [])
        self.stops = {s["uid"]: (line, s) for line in self.lines for s in line["stops"]}
        self.roads = city["roads"]
        self.graph = graph_module.RoadGraph(self.roads)
        self.lengthof = graph_module.length
        districts = [p for p in self.places if p["kind"] == "district"]
        self.districts = districts

    # ---- places -------------------------------------------------------------------------------

    def current_city(self):
        x, y = self.centre
        return {"code": CITY_CODE, "name": self.name, "type": 2, "level": 12,
                "geo": self.codec.encode_point(x * 100, y * 100), "sup_bus": 1, "sup_subway": 0, "sup_lukuang": 1}

    def place_json(self, p):
        return {"name": p["name"], "uid": "c%d" % p["id"], "poiType": 0,
                "geo": self.codec.encode_point(p["point"][0] * 100, p["point"][1] * 100),
                "addr": p["address"], "tel": "", "acc_flag": 0, "detail": 1}

    def stop_json(self, line, s):
        return {"name": s["name"], "uid": s["uid"], "poiType": 1,
                "geo": self.codec.encode_point(s["point"][0] * 100, s["point"][1] * 100),
                "addr": line["name"], "tel": "", "acc_flag": 0, "detail": 1}

    def matches(self, wd, p):
        if not wd:
            return True
        if wd in p["name"] or wd in p["address"]:
            return True
        return wd in KIND_WORDS.get(p["kind"], ())

    def search(self, wd, centre):
        """The places matching wd: an exact name first, then nearest to centre."""
        hits = [p for p in self.places if p["kind"] != "city" and self.matches(wd, p)]
        hits.sort(key=lambda p: (p["name"] != wd, dist(p["point"], centre), p["id"]))
        return hits

    def view_centre(self, q):
        box = parse_box(q.get("b", ""))
        if box:
            return (box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0
        return self.centre

    @staticmethod
    def page(q, items):
        try:
            pn = max(0, int(q.get("pn", "0") or 0))
            rn = int(q.get("rn", "10") or 10)
        except ValueError:
            pn, rn = 0, 10
        rn = 10 if rn <= 0 else min(rn, 50)
        return items[pn * rn:(pn + 1) * rn]

    def place_list(self, kind, wd, q, hits):
        return {"result": {"type": kind, "error": 0, "total": len(hits), "op_gel": 1, "op_addr": 0, "wd": wd},
                "current_city": self.current_city(), "content": [self.place_json(p) for p in self.page(q, hits)]}

    def keyword(self, q):
        wd = q.get("wd", "")
        line = next((l for l in self.lines if wd and wd in (l["name"], l["uid"])), None)
        if line:
            return {"result": {"type": 11, "error": 0, "total": len(line["stops"]), "op_gel": 1, "op_addr": 0,
                               "wd": wd},
                    "current_city": self.current_city(),
                    "content": [self.stop_json(line, s) for s in self.page(q, line["stops"])]}
        if "到" in wd and wd not in [p["name"] for p in self.places]:
            a, b = wd.split("到", 1)
            return {"result": {"type": 23, "error": 0, "if_nav": 1, "city_list": [0, 0],
                               "start_city": {"code": CITY_CODE, "cname": self.name},
                               "end_city": {"code": CITY_CODE, "cname": self.name}, "s_wd": a, "e_wd": b},
                    "current_city": self.current_city(), "content": {}}
        return self.place_list(11, wd, q, self.search(wd, self.view_centre(q)))

    def nearby(self, q):
        wd = q.get("wd", "")
        centre_place = self.by_uid.get(q.get("uid", ""))
        centre = tuple(centre_place["point"]) if centre_place else self.view_centre(q)
        try:
            radius = int(q.get("r", "1000") or 1000)
        except ValueError:
            radius = 1000
        hits = [p for p in self.search(wd, centre) if dist(p["point"], centre) <= radius and p is not centre_place]
        hits.sort(key=lambda p: (dist(p["point"], centre), p["id"]))
        rst = self.place_list(12, wd, q, hits)
        if centre_place:
            rst["center"] = {"poi": [self.place_json(centre_place)]}
        return rst

    def area(self, q):
        wd = q.get("wd", "")
        box = parse_box(q.get("ar", "")) or parse_box(q.get("b", ""))
        hits = self.search(wd, self.view_centre(q))
        if box:
            x0, x1 = sorted((box[0], box[2]))
            y0, y1 = sorted((box[1], box[3]))
            hits = [p for p in hits if x0 <= p["point"][0] <= x1 and y0 <= p["point"][1] <= y1]
        return self.place_list(21, wd, q, hits)

    def detail(self, q):
        uid = q.get("uid", "")
        p = self.by_uid.get(uid)
        if p:
            return {"result": {"type": 6, "error": 0}, "content": self.place_json(p)}
        if uid in self.stops:
            line, s = self.stops[uid]
            d = self.stop_json(line, s)
            d["blinfo"] = [{"addr": l["name"], "name": l["name"], "uid": l["uid"]} for l in self.lines
                           if any(dist(t["point"], s["point"]) < 1 for t in l["stops"])]
            return {"result": {"type": 6, "error": 0}, "content": d}
        return {"result": {"type": 6, "error": 0}}

    def centre_city(self, q):
        city = self.current_city()
        city["uid"] = city["code"]
        return {"result": {"type": 4, "error": 0}, "content": city}

    def suggest(self, q):
        wd = q.get("wd", "")
        hits = self.search(wd, self.view_centre(q))[:10] if wd else []
        return {"result": {"type": 506, "error": 0}, "q": wd, "p": 0, "t": 0,
                "s": ["%s$$%s$%d$" % (p["name"], self.name, CITY_CODE) for p in hits]}

    def district_of(self, point):
        return min(self.districts, key=lambda d: dist(d["point"], point))["name"] if self.districts else ""

    def rgc(self, q):
        try:
            x, y = int(q.get("x", "0")), int(q.get("y", "0"))
        except ValueError:
            x, y = 0, 0
        if abs(x) > 200000000 or abs(y) > 200000000:
            x, y = x // 100, y // 100   # a point in hundredths
        _, _, _, _, road = self.graph.nearest_edge((x, y))
        district = self.district_of((x, y))
        near = sorted((p for p in self.places if p["kind"] not in ("city", "district")),
                      key=lambda p: dist(p["point"], (x, y)))[:3]
        surround = [{"name": p["name"], "addr": p["address"], "tel": "", "zip": "", "uid": "c%d" % p["id"],
                     "distance": str(int(round(dist(p["point"], (x, y))))),
                     "point": {"x": str(p["point"][0]), "y": str(p["point"][1])}} for p in near]
        return {"result": {"type": 44, "error": 0},
                "content": {"address": self.name + district + self.roads[road]["name"],
                            "point": {"x": str(x), "y": str(y)},
                            "address_detail": {"city_code": CITY_CODE, "city": self.name, "district": district,
                                               "street": self.roads[road]["name"]},
                            "surround_poi": surround}}

    # ---- bus lines ----------------------------------------------------------------------------

    def bus_line(self, q):
        uid = q.get("uid", "")
        line = next((l for l in self.lines if l["uid"] == uid), None)
        if not line:
            return {"result": {"type": 18, "error": 0, "total": 0}, "content": []}
        return {"result": {"type": 18, "error": 0, "total": 1},
                "content": [{"name": line["name"], "uid": line["uid"], "maxPrice": line["price"],
                             "isMonTicket": line["monthly"], "startTime": line["start_time"],
                             "endTime": line["end_time"],
                             "stations": [{"name": s["name"], "uid": s["uid"],
                                           "geo": self.codec.encode_point(s["point"][0] * 100, s["point"][1] * 100)}
                                          for s in line["stops"]]}]}

    # ---- routes -------------------------------------------------------------------------------

    def resolve(self, node):
        """(name, point) of a route end as the engine names it, or None."""
        uid = node.get("uid", "")
        if uid in self.by_uid:
            p = self.by_uid[uid]
            return node.get("keyword") or p["name"], tuple(p["point"])
        if uid in self.stops:
            s = self.stops[uid][1]
            return node.get("keyword") or s["name"], tuple(s["point"])
        xy = node.get("xy", "")
        if xy:
            try:
                x, y = (int(float(v)) for v in xy.split(","))
            except ValueError:
                return None
            if abs(x) > 200000000 or abs(y) > 200000000:
                x, y = x // 100, y // 100
            return node.get("keyword") or "地图上的点", (x, y)
        wd = node.get("keyword", "")
        hits = self.search(wd, self.centre) if wd else []
        if not hits:
            return None
        return wd, tuple(hits[0]["point"])

    def steps_of(self, runs, speed_of):
        """Route steps of road runs: distance, time, heading, and the texts of each step."""
        steps = []
        for i, (road, pts) in enumerate(runs):
            name = self.roads[road]["name"] or "无名路"
            length = self.lengthof(pts)
            head = bearing(pts[0], pts[1])
            out = bearing(pts[-2], pts[-1])
            if i + 1 < len(runs):
                nxt_road, nxt = runs[i + 1]
                end_text = "%s进入%s" % (turn_text(out, bearing(nxt[0], nxt[1])), self.roads[nxt_road]["name"])
            else:
                end_text = "到达终点"
            start_text = "从起点向%s出发" % COMPASS[int((head + 22.5) // 45) % 8] if i == 0 else ""
            path = [(x * 100, y * 100) for x, y in (pts if i == 0 else pts[1:])]
            if len(path) == 1:
                path = [(pts[0][0] * 100, pts[0][1] * 100)] + path
            steps.append({"distance": int(round(length)),
                          "duration": int(round(length / speed_of(road))), "type": 1,
                          "direction": int(round(head / 30.0)) % 12,
                          "start_location": self.codec.encode_point(pts[0][0] * 100, pts[0][1] * 100),
                          "end_location": self.codec.encode_point(pts[-1][0] * 100, pts[-1][1] * 100),
                          "path": self.codec.encode_line([path]),
                          "instructions": "沿%s行驶%d米" % (name, int(round(length))),
                          "start_instructions": start_text, "end_instructions": end_text,
                          "road": name, "points": [list(p) for p in pts]})
        return steps

    def route(self, q, kind, start_node, end_node):
        """The route answer; each car or walking step also names its road ("road") and holds its
        points in map units ("points"), which plan() keeps and route_answer() drops."""
        start = self.resolve(start_node)
        end = self.resolve(end_node)
        res = {"type": kind, "error": 0, "total": 1, "sy": int(q.get("sy", "0") or 0),
               "start_city": {"code": CITY_CODE, "cname": self.name},
               "end_city": [{"code": CITY_CODE, "cname": self.name}]}
        if not start or not end:
            # An end the city does not know: the route search answers "no result".
            res.update({"error": 3, "total": 0})
            return {"result": res, "current_city": self.current_city(), "content": {}}
        res["start"] = self.codec.route_node(start[0], start[1][0] * 100, start[1][1] * 100)
        res["end"] = [self.codec.route_node(end[0], end[1][0] * 100, end[1][1] * 100)]
        if kind == 14:
            content = self.bus_plans(start[1], end[1])
        else:
            if kind == 20:
                runs = self.graph.shortest(start[1], end[1], lambda road, length:
                                           length / CAR_SPEED[self.roads[road]["class"]])
                speed = lambda road: CAR_SPEED[self.roads[road]["class"]]
            else:
                runs = self.graph.shortest(start[1], end[1], classes=("arterial", "street"))
                speed = lambda road: WALK_SPEED
            steps = self.steps_of(runs or [], speed)
            content = {"routes": [{"legs": [{"distance": sum(s["distance"] for s in steps),
                                             "duration": sum(s["duration"] for s in steps), "steps": steps}]}]} \
                if steps else {}
            if steps:
                content["taxi"] = self.taxi(sum(s["distance"] for s in steps))
        if not content:
            res.update({"error": 3, "total": 0})
        return {"result": res, "current_city": self.current_city(), "content": content}

    def route_answer(self, q, kind, start_node, end_node):
        answer = self.route(q, kind, start_node, end_node)
        for r in answer["content"].get("routes", []) if kind != 14 else []:
            for step in r["legs"][0]["steps"]:
                step.pop("road", None)
                step.pop("points", None)
        return answer

    def walk(self, a, b):
        """A walking step between two points along the roads (type 5)."""
        runs = self.graph.shortest(a, b, classes=("arterial", "street")) if dist(a, b) > 1 else None
        pts = [list(a)]
        for _, r in runs or []:
            pts += [list(p) for p in r]
        pts.append(list(b))
        length = int(round(self.lengthof(pts)))
        return {"type": 5, "distance": length, "duration": int(round(length / WALK_SPEED)),
                "start_location": self.codec.encode_point(a[0] * 100, a[1] * 100),
                "end_location": self.codec.encode_point(b[0] * 100, b[1] * 100),
                "path": self.codec.encode_line([[(x * 100, y * 100) for x, y in pts]]),
                "instructions": "步行%d米" % length}

    def ride(self, line, i, j):
        stops = line["stops"]
        s, e = stops[i], stops[j]
        # The line's own points between the two stops (either direction of travel).
        along = self.between(line["points"], s["point"], e["point"])
        length = int(round(self.lengthof(along)))
        return {"type": 3, "distance": length, "duration": int(round(length / BUS_SPEED)),
                "start_location": self.codec.encode_point(s["point"][0] * 100, s["point"][1] * 100),
                "end_location": self.codec.encode_point(e["point"][0] * 100, e["point"][1] * 100),
                "path": self.codec.encode_line([[(x * 100, y * 100) for x, y in along]]),
                "instructions": "乘坐%s，经过%d站，到达%s" % (line["name"], abs(j - i), e["name"]),
                "vehicle": {"type": 0, "name": line["name"], "stop_num": abs(j - i), "start_uid": s["uid"],
                            "end_uid": e["uid"], "start_name": s["name"], "end_name": e["name"]}}

    def between(self, points, a, b):
        def at(p):
            best, acc, k = None, 0.0, 0
            for n, (u, v) in enumerate(zip(points, points[1:])):
                seg = dist(u, v)
                t = 0.0 if seg == 0 else max(0.0, min(1.0, ((p[0] - u[0]) * (v[0] - u[0]) +
                                                              (p[1] - u[1]) * (v[1] - u[1])) / (seg * seg)))
                d = dist(p, (u[0] + t * (v[0] - u[0]), u[1] + t * (v[1] - u[1])))
                if best is None or d < best:
                    best, k, pos = d, n, acc + t * seg
                acc += seg
            return k, pos
        (ka, pa), (kb, pb) = at(a), at(b)
        if pa <= pb:
            return [list(a)] + [list(p) for p in points[ka + 1:kb + 1]] + [list(b)]
        return [list(a)] + [list(p) for p in points[kb + 1:ka + 1][::-1]] + [list(b)]

    def bus_plans(self, start, goal):
        """Plans of one line, or of two lines with a change at stops a short walk apart; the fastest
        three, each with its walks."""
        def near(p):
            return [(line, i, dist(s["point"], p)) for line in self.lines for i, s in enumerate(line["stops"])
                    if dist(s["point"], p) <= WALK_TO_STOP]
        plans = []
        for la, i, wa in near(start):
            for lb, j, wb in near(goal):
                if la is lb and i != j:
                    t = (wa + wb) / WALK_SPEED + self.lengthof(self.between(la["points"], la["stops"][i]["point"],
                                                                            la["stops"][j]["point"])) / BUS_SPEED
                    plans.append((t, [(la, i, j)]))
                elif la is not lb:
                    for k, s in enumerate(la["stops"]):
                        for m, u in enumerate(lb["stops"]):
                            if k != i and m != j and dist(s["point"], u["point"]) < 300:
                                plans.append((1e9, [(la, i, k), (lb, m, j)]))
        # Changes: timed only for the candidates kept.
        timed = []
        for t, legs in plans:
            if t >= 1e9:
                t = sum(self.lengthof(self.between(l["points"], l["stops"][a]["point"], l["stops"][b]["point"]))
                        for l, a, b in legs) / BUS_SPEED + 300
            timed.append((t, legs))
        timed.sort(key=lambda p: p[0])
        routes, seen = [], set()
        for t, legs in timed:
            key = tuple((l["uid"], a, b) for l, a, b in legs)
            if key in seen:
                continue
            seen.add(key)
            steps, here = [], start
            for l, a, b in legs:
                board = tuple(l["stops"][a]["point"])
                steps.append([self.walk(here, board)])
                steps.append([self.ride(l, a, b)])
                here = tuple(l["stops"][b]["point"])
            steps.append([self.walk(here, goal)])
            routes.append({"legs": [{"distance": sum(s[0]["distance"] for s in steps),
                                     "duration": sum(s[0]["duration"] for s in steps), "steps": steps}]})
            if len(routes) == 3:
                break
        if not routes:
            return {}
        return {"routes": routes, "taxi": self.taxi(dist(start, goal) * 1.3)}

    @staticmethod
    def taxi(metres):
        """The fare of a taxi over that distance: 10 yuan, then 2 a kilometre after the third."""
        fare = 10 + max(0, int(metres) - 3000) * 2 // 1000
        return {"detail": [{"desc": "白天", "total_price": str(fare)}]}
