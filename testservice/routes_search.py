"""Search answers of the map service: from the generated city the service runs on, or from one
fixed fixture city.

When the service's data folder holds a generated city (city.json of tools/mapgen), every search and
route request below is answered from that city by city_search.CitySearch (its places, roads and bus
lines). Without one, the answers come from the fixture city (code 2900, "示例市"), a handful of
places whose exact answers the engine's tests rely on. Both answer in the service's JSON forms, with
geometry in the service's own text encoding (written here from the format, see encode_point and
encode_line). Requests are counted per URL.

The fixture's answers:

  /?qt=s, /?qt=con  keyword search: places whose name holds the keyword (type 11); "hop" is moved
                    (302) to the same search for "火锅"; a keyword with
                    "到" between two names is a route within the city (type 23, if_nav 1); the
                    keyword "区域" answers as an area search (type 21); "连锁" gives 25 places
                    of their own; no match: total 0
  /?qt=nb           nearby search (type 12)      /?qt=bd2  area search (type 21)
  /?qt=inf          place detail (type 6; DETAIL_ONLY too)   /?qt=cen  current city (type 4)
  /?qt=bsl          bus line (type 18; uid "line150" a priced one)   /su  suggestions (type 506)
  /api?qt=rgc       reverse geocoding (type 44)
  /?qt=car, /?qt=walk2, /?qt=bus   routes (20, 31, 14); an end keyword "err<N>" answers with
                    error number N, "nopath" with a car route that has no steps, "twostep"
                    with a route of two steps
  /?qt=bkg_data_ex  background places of tiles (type 510)

Control routes: GET /_search/counts (JSON {url: count}), GET /_search/reset, GET /_search/layer?wd=K
(the search-result layer expected for keyword K, computed here from the fixture),
GET /_search/route_layer?kind=20|31&sn=S&en=twostep (the route layer expected for that route),
GET /_search/shares (the fields of every short-link request: POST "/&<device suffix>", answered
with a short link "http://t.example/N").
"""

import json
import os
import threading
import types
import urllib.parse

CITY = {"code": 2900, "name": "示例市", "type": 2, "level": 12, "x": 1200000, "y": 400000}

# name, uid, x, y (hundredths of map units), address, telephone, acc_flag, poiType
PLACES = [
    ("中心火锅", "p001", 120010000, 40002000, "示例市;示例市;中心路1号", "(010)1234", 1, 0),
    ("老街火锅", "p002", 120030000, 40005000, "示例市;老街8号", "(010)5678", 0, 2),
    ("火锅城", "p003", 120050000, 40001000, "新区;新区;湖路3号", "", 1, 1),
    ("中心公园", "p004", 120000000, 40000000, "中心路", "", 0, 0),
    ("湖畔咖啡", "p005", 120070000, 40007000, "湖路9号", "(010)9999", 0, 3),
]

# Places that only a detail request (/?qt=inf by uid) names, so the counted place list stays as it
# is: a subway station of two lines that the resource pack's subway table does not hold.
DETAIL_ONLY = {
    "s010": {"name": "示例站", "uid": "s010", "poiType": 3, "x": 120020000, "y": 40003000, "addr": "地铁10号线",
             "blinfo": [{"addr": "地铁10号线", "name": "地铁10号线", "uid": "l10"}],
             "ext": {"src_name": "dt_stop",
                     "line_info": [{"line_name": "地铁10号线", "terminals": "巴沟", "first_time": "05:10",
                                    "last_time": "", "uid": "l10"},
                                   {"line_name": "机场线", "terminals": "T3", "first_time": "06:00",
                                    "last_time": "22:30", "uid": "ljc"}],
                     "around_info": [{"exit_name": "A口", "exit_round": "西北", "bs_info": "27路"}]}},
}

DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def digits(v, n):
    v &= (1 << (6 * n)) - 1
    return "".join(DIGITS[(v >> (6 * i)) & 63] for i in range(n))


def absolute(x, y):
    return "=" + digits(x & 0xFFFFFFFF, 6) + digits(y & 0xFFFFFFFF, 6)


def delta(d):
    return d if d >= 0 else 8388608 - d


def encode_point(x, y):
    """The 15-character form of one point."""
    return "." + absolute(x, y) + ";"


def encode_line(parts):
    """Corners, then each part as an absolute first point and 4+4-digit deltas."""
    xs = [p[0] for part in parts for p in part]
    ys = [p[1] for part in parts for p in part]
    body = "-"
    for part in parts:
        body += absolute(*part[0])
        for (ax, ay), (bx, by) in zip(part, part[1:]):
            body += digits(delta(bx - ax), 4) + digits(delta(by - ay), 4)
        body += ";"
    return encode_point(min(xs), min(ys)) + "|" + encode_point(max(xs), max(ys)) + "|" + body


def place_json(p):
    name, uid, x, y, addr, tel, acc, ptype = p
    return {"name": name, "uid": uid, "poiType": ptype, "geo": encode_point(x, y), "addr": addr, "tel": tel,
            "acc_flag": acc, "detail": 1}


def current_city():
    return {"code": CITY["code"], "name": CITY["name"], "type": CITY["type"], "level": CITY["level"],
            "geo": encode_point(CITY["x"] * 100, CITY["y"] * 100), "sup_bus": 1, "sup_subway": 0,
            "sup_lukuang": 1}


def place_list(kind, wd, matches):
    return {"result": {"type": kind, "error": 0, "total": len(matches), "op_gel": 1, "op_addr": 0, "wd": wd},
            "current_city": current_city(), "content": [place_json(p) for p in matches]}


def route_node(name, x, y):
    return {"bus_stop": 0, "uid": "", "wd": name, "pt": encode_point(x, y)}


# The route of the end keyword "twostep" (car and walking): two steps whose paths meet, the second
# sent without the joining point (the engine's parser puts it back).
TWO_STEPS = [
    {"direction": 2, "start_instructions": "从起点向东", "end_instructions": "左转",
     "path": [(120000000, 40000000), (120040000, 40000000)]},
    {"direction": 5, "start_instructions": "", "end_instructions": "到达终点",
     "path": [(120050000, 40003000), (120070000, 40007000)]},
]


def two_step_json():
    return [{"distance": 450, "duration": 150, "type": 1, "direction": s["direction"],
             "start_location": encode_point(*s["path"][0]), "end_location": encode_point(*s["path"][-1]),
             "path": encode_line([s["path"]]), "instructions": "", "start_instructions": s["start_instructions"],
             "end_instructions": s["end_instructions"]} for s in TWO_STEPS]


def route_layer(kind, start_name, end_name):
    """The route layer the engine should draw for the "twostep" route (20 car, 31 walking): the step
    lines joined, a turn point at every step end, the two markers, and the bound of the lines."""
    def element(kind_, style, index, second, icon, icon2, name, pts):
        return {"uid": "", "index": index, "second": second, "style": style, "kind": kind_, "icon": icon,
                "icon2": icon2, "name": name.encode("utf-8").hex(), "x": pts[0][0], "y": pts[0][1], "n": len(pts)}
    car = kind == 20
    elements, rects = [], []
    for i, s in enumerate(TWO_STEPS):
        pts = ([TWO_STEPS[i - 1]["path"][-1]] if i else []) + s["path"]
        elements.append(element(2, 0, i if car else i + 1, -1, 63, 68, "", pts))
        xs, ys = [p[0] for p in s["path"]], [p[1] for p in s["path"]]  # the rectangle as sent
        r = [min(xs) // 100, min(ys) // 100, max(xs) // 100, max(ys) // 100]
        if all(r):
            rects.append(r)
    first = TWO_STEPS[0]
    elements.append(element(1, 8, 0, first["direction"] * 30, 37, 37, first["start_instructions"], first["path"][:1]))
    for i, s in enumerate(TWO_STEPS):
        second = TWO_STEPS[i + 1]["direction"] * 30 if i + 1 < len(TWO_STEPS) else -1
        elements.append(element(1, 8, i + 1, second, 37, 37, s["end_instructions"], s["path"][-1:]))
    elements.append(element(1, 1, 0, -1, 17, 17, start_name, [(120000000, 40000000)]))
    elements.append(element(1, 2, 1 if car else 0, -1, 18, 18, end_name, [(120070000, 40007000)]))
    bound = [min(r[0] for r in rects) * 100, min(r[1] for r in rects) * 100,
             max(r[2] for r in rects) * 100, max(r[3] for r in rects) * 100] if rects else [0, 0, 0, 0]
    return {"elements": elements, "bound": bound}


def route_end(node_text):
    """The start or goal object of a route request ({"type", "uid", "keyword", "xy"})."""
    try:
        node = json.loads(node_text)
    except ValueError:
        return {}
    return node if isinstance(node, dict) else {}


def keyword_of(node_text):
    try:
        return json.loads(node_text).get("keyword", "")
    except ValueError:
        return ""


def city_search(core, data_dir):
    """The searches over the generated city in data_dir, or None when it holds none."""
    path = os.path.join(data_dir or "", "city.json")
    if not data_dir or not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        city = json.load(f)
    here = os.path.dirname(os.path.abspath(__file__))
    module = core.load_file_module("city_search", os.path.join(here, "city_search.py"))
    codec = types.SimpleNamespace(encode_point=encode_point, encode_line=encode_line, route_node=route_node)
    return module.CitySearch(codec, city, core.load_mapgen_module("roadgraph"))


class SearchService:
    def __init__(self, core, city=None):
        self.core = core
        self.city = city  # CitySearch over the generated city, or None for the fixture
        self.lock = threading.Lock()
        self.counts = {}
        self.shares = []  # the form fields of every short-link request, in order

    def answer(self, obj):
        return self.core.Answer(json.dumps(obj, ensure_ascii=False), content_type="application/json")

    def count(self, req):
        with self.lock:
            self.counts[req.raw_path] = self.counts.get(req.raw_path, 0) + 1

    def keyword(self, req):
        wd = req.query.get("wd", "")
        self.count(req)
        if self.city:
            return self.answer(self.city.keyword(req.query))
        if wd == "hop":
            # Moved: the same search for the first place's keyword.
            target = req.raw_path.replace("wd=hop", "wd=" + urllib.parse.quote("火锅"))
            return self.core.Answer(b"", status=302, headers={"Location": target})
        if "到" in wd:
            a, b = wd.split("到", 1)
            return self.answer({"result": {"type": 23, "error": 0, "if_nav": 1, "city_list": [0, 0],
                                           "start_city": {"code": CITY["code"], "cname": CITY["name"]},
                                           "end_city": {"code": CITY["code"], "cname": CITY["name"]},
                                           "s_wd": a, "e_wd": b},
                                "current_city": current_city(), "content": {}})
        if wd == "连锁":
            # A long answer outside the fixture city's places: 25 branches of one chain.
            chain = [("连锁%d店" % i, "c%03d" % i, 120000000 + 1000 * i, 40000000, "连锁路%d号" % i, "", 0, 0)
                     for i in range(1, 26)]
            answer = place_list(11, wd, chain)
            # The first branch has the extension texts of a rated place; the others none.
            answer["content"][0]["ext"] = {"src_name": "cater",
                                           "detail_info": {"overall_rating": "4.5", "price": "88",
                                                           "premium_flag": 1}}
            return self.answer(answer)
        matches = [p for p in PLACES if wd and wd in p[0]]
        kind = 21 if wd == "区域" else 11
        if kind == 21:
            matches = PLACES[:2]
        return self.answer(place_list(kind, wd, matches))

    def nearby(self, req):
        self.count(req)
        if self.city:
            return self.answer(self.city.nearby(req.query))
        wd = req.query.get("wd", "")
        rst = place_list(12, wd, [p for p in PLACES if wd in p[0]])
        rst["center"] = {"poi": [place_json(PLACES[3])]}
        return self.answer(rst)

    def area(self, req):
        self.count(req)
        if self.city:
            return self.answer(self.city.area(req.query))
        wd = req.query.get("wd", "")
        return self.answer(place_list(21, wd, [p for p in PLACES if wd in p[0]]))

    def detail(self, req):
        self.count(req)
        if self.city:
            return self.answer(self.city.detail(req.query))
        uid = req.query.get("uid", "")
        for p in PLACES:
            if p[1] == uid:
                return self.answer({"result": {"type": 6, "error": 0}, "content": place_json(p)})
        if uid in DETAIL_ONLY:
            d = dict(DETAIL_ONLY[uid])
            d["geo"] = encode_point(d.pop("x"), d.pop("y"))
            d.update({"tel": "", "acc_flag": 0, "detail": 1})
            return self.answer({"result": {"type": 6, "error": 0}, "content": d})
        return self.answer({"result": {"type": 6, "error": 0}})

    def centre(self, req):
        self.count(req)
        if self.city:
            return self.answer(self.city.centre_city(req.query))
        city = current_city()
        city["uid"] = city["code"]
        return self.answer({"result": {"type": 4, "error": 0}, "content": city})

    def suggest(self, req):
        self.count(req)
        if self.city:
            return self.answer(self.city.suggest(req.query))
        wd = req.query.get("wd", "")
        hits = [p[0] for p in PLACES if wd in p[0]]
        return self.answer({"result": {"type": 506, "error": 0}, "q": wd, "p": 0, "t": 0,
                            "s": ["%s$$%s$%d$" % (h, CITY["name"], CITY["code"]) for h in hits]})

    def rgc(self, req):
        self.count(req)
        if self.city:
            return self.answer(self.city.rgc(req.query))
        x = int(req.query.get("x", "0"))
        y = int(req.query.get("y", "0"))
        name, uid, px, py, addr, tel = PLACES[0][:6]
        # The answer's coordinates and the distance are texts.
        near = {"name": name, "addr": addr, "tel": tel, "zip": "100000", "uid": uid, "distance": "35",
                "point": {"x": str(px // 100), "y": str(py // 100)}}
        return self.answer({"result": {"type": 44, "error": 0},
                            "content": {"address": "示例市中心路1号", "point": {"x": str(x), "y": str(y)},
                                        "address_detail": {"city_code": CITY["code"], "city": CITY["name"]},
                                        "surround_poi": [near]}})

    def route(self, req, kind):
        self.count(req)
        if self.city:
            return self.answer(self.city.route_answer(req.query, kind, route_end(req.query.get("sn", "{}")),
                                                      route_end(req.query.get("en", "{}"))))
        end = keyword_of(req.query.get("en", "{}"))
        start = keyword_of(req.query.get("sn", "{}"))
        if end.startswith("err"):
            return self.answer({"result": {"type": kind, "error": int(end[3:] or "0")}})
        res = {"type": kind, "error": 0, "total": 1, "sy": 0,
               "start_city": {"code": CITY["code"], "cname": CITY["name"]},
               "end_city": [{"code": CITY["code"], "cname": CITY["name"]}],
               "start": route_node(start, 120000000, 40000000), "end": [route_node(end, 120070000, 40007000)]}
        path = encode_line([[(120000000, 40000000), (120040000, 40000000), (120070000, 40007000)]])
        if kind == 14:
            step = [{"type": 3, "distance": 900, "duration": 300, "start_location": encode_point(120000000, 40000000),
                     "end_location": encode_point(120070000, 40007000), "path": path, "instructions": "乘坐1路",
                     "vehicle": {"type": 0, "name": "1路", "stop_num": 3, "start_uid": "s1", "end_uid": "s2",
                                 "start_name": "中心站", "end_name": "湖畔站"}}]
            content = {"routes": [{"legs": [{"distance": 900, "duration": 300, "steps": [step]}]}]}
        else:
            steps = [
                {"distance": 900, "duration": 300, "type": 1, "start_location": encode_point(120000000, 40000000),
                 "end_location": encode_point(120070000, 40007000), "path": path, "instructions": "沿中心路行驶"}]
            if end == "twostep":
                steps = two_step_json()
            # A route without a path: the summary alone, no route list.
            content = {} if end == "nopath" else {
                "routes": [{"legs": [{"distance": 900, "duration": 300, "steps": steps}]}]}
        return self.answer({"result": res, "current_city": current_city(), "content": content})

    def bus_line(self, req):
        self.count(req)
        if self.city:
            return self.answer(self.city.bus_line(req.query))
        if req.query.get("uid", "") == "line150":
            # A priced line of three stations that takes monthly tickets.
            return self.answer({"result": {"type": 18, "error": 0, "total": 1},
                                "content": [{"name": "150路", "uid": "line150", "maxPrice": 150, "isMonTicket": 1,
                                             "startTime": "06:00", "endTime": "22:00", "stations": [
                                                 {"name": "中心站", "geo": encode_point(120000000, 40000000)},
                                                 {"name": "老街站", "geo": encode_point(120030000, 40005000)},
                                                 {"name": "湖畔站", "geo": encode_point(120070000, 40007000)}]}]})
        return self.answer({"result": {"type": 18, "error": 0, "total": 1},
                            "content": [{"name": "1路", "uid": req.query.get("uid", ""), "stations": [
                                {"name": "中心站", "geo": encode_point(120000000, 40000000)},
                                {"name": "湖畔站", "geo": encode_point(120070000, 40007000)}]}]})

    def background(self, req):
        self.count(req)
        wd = req.query.get("wd", "")
        return self.answer({"result": {"type": 510, "error": 0}, "wd": wd, "count": 0, "error": 0, "content": []})

    def layer(self, req):
        """The search-result layer the engine should draw for a keyword search (all places, as on a
        page after the first): elements in order and the bound, in hundredths of map units."""
        wd = req.query.get("wd", "")
        elements, xs, ys, drawn = [], [], [], 0
        for i, p in enumerate([p for p in PLACES if wd and wd in p[0]]):
            mapped = p[7] if p[7] in (1, 2, 3, 4) else 0
            if mapped in (2, 4):
                continue
            drawn += 1
            elements.append({"uid": p[1], "index": i, "style": 3, "kind": 1, "icon": drawn,
                             "marker": {1: 9, 3: 10}.get(mapped, 3), "name": p[0].encode("utf-8").hex(),
                             "x": p[2], "y": p[3]})
            xs.append(p[2])
            ys.append(p[3])
        bound = [min(xs), min(ys), max(xs), max(ys)] if xs else [0, 0, 0, 0]
        return self.answer({"elements": elements, "bound": bound})

    def short_link(self, req):
        """A short-link request: POST "/" + device suffix with the long page as the field "url"."""
        fields = urllib.parse.parse_qsl((req.body or b"").decode("utf-8"), keep_blank_values=True)
        with self.lock:
            self.shares.append({"path": req.path, "fields": fields})
            n = len(self.shares)
        return self.answer({"state": "success", "url": "http://t.example/%d" % n})

    def control(self, req):
        if req.path == "/_search/layer":
            return self.layer(req)
        if req.path == "/_search/shares":
            with self.lock:
                return self.answer(list(self.shares))
        if req.path == "/_search/route_layer":
            q = req.query
            return self.answer(route_layer(int(q.get("kind", "20")), q.get("sn", ""), q.get("en", "")))
        if req.path == "/_search/reset":
            with self.lock:
                self.counts.clear()
                self.shares = []
            return self.core.Answer(b"ok")
        with self.lock:
            return self.answer(dict(self.counts))


def register(service):
    import sys
    core = sys.modules.get("__main__")
    if not hasattr(core, "Answer"):
        core = sys.modules.get("mapservice")
    s = SearchService(core, city_search(core, service.data_dir))
    service.state["search"] = s
    service.qt_route("s", s.keyword)
    service.qt_route("con", s.keyword)
    service.qt_route("nb", s.nearby)
    service.qt_route("bd2", s.area)
    service.qt_route("inf", s.detail)
    service.qt_route("cen", s.centre)
    service.qt_route("bsl", s.bus_line)
    service.qt_route("car", lambda req: s.route(req, 20))
    service.qt_route("walk2", lambda req: s.route(req, 31))
    service.qt_route("bus", lambda req: s.route(req, 14))
    service.qt_route("bkg_data_ex", s.background)
    service.route("/su", s.suggest)
    service.route("/api", s.rgc)
    service.route("/&", s.short_link)
    service.route("/_search/", s.control)
