"""The configuration files of the offline city packages: the city directory
(DVDirectory.cfg) and the hot city list (DVHotcity.cfg), GBK JSON text followed
by one zero byte, as the map service hands them out.

The directory holds the national record (id 1, the national package), a
province (query class 0) with the demo city (class 2, traffic and satellite
flags set), a second city with traffic flags 2 (bit 0 clear) and no satellite
images, and records the engine must skip: one without "cl", one whose "v" is a
text, one whose pinyin is no file name; a province whose "c" is no array (kept
without children), and "beijing" for the prefix search.

  mapgen.py cfg --out DIR [--dver N] [--hver N]
"""

import json
import os

import city as city_mod

DEMO_ID = 131
NATIONAL_ID = 1
PROVINCE_ID = 100


def _city(i, name, pinyin, short, cl, bound, its=0, dom=0, v=1, s=-1, level=2, children=None):
    left, top, right, bottom = bound
    r = {"i": i, "n": name, "p": pinyin, "h": short, "l": level,
         "x": (left + right) // 2, "y": (top + bottom) // 2, "v": v, "s": s,
         "bl": left, "bt": top, "br": right, "bb": bottom, "its": its, "dom": dom, "cl": cl}
    if children is not None:
        r["c"] = children
    return r


def demo_bound():
    x0, y0, side = city_mod.X0, city_mod.Y0, city_mod.SIDE
    return [x0, y0 + side, x0 + side, y0]


def directory(package_size=-1, package_version=1):
    l, t, r, b = demo_bound()
    side = r - l
    demo = _city(DEMO_ID, city_mod.CITY_NAME, "yunhu", "yh", 2, [l, t, r, b], its=1, dom=1,
                 v=package_version, s=package_size)
    second = _city(132, "江口市", "jiangkou", "jk", 2, [r, t, r + side, b], its=2, dom=0)
    no_class = _city(133, "无级市", "wuji", "wj", 2, [l, t, r, b])
    del no_class["cl"]
    text_version = _city(134, "字版市", "ziban", "zb", 2, [l, t, r, b])
    text_version["v"] = "1"
    bad_name = _city(135, "坏名市", "../../cfg/DVVersion", "hm", 2, [l, t, r, b])
    province = _city(PROVINCE_ID, "云江省", "yunjiang", "yj", 0,
                     [l - side, t + side, r + 2 * side, b - side], its=1, dom=1,
                     children=[demo, second, no_class, text_version, bad_name])
    flat = _city(200, "平原省", "pingyuan", "py", 0, [0, 100, 100, 0], children={"x": 1})
    beijing = _city(300, "北京市", "beijing", "bj", 2, [0, 2000, 1000, 1000], its=1, dom=1)
    national = _city(NATIONAL_ID, "全国", "quanguo", "qg", -1,
                     [-(1 << 25), 1 << 25, 1 << 25, -(1 << 25)], level=0)
    broken = _city(400, "断省", "duan", "d", 0, [0, 1, 1, 0])
    broken["bb"] = "0"
    return [national, province, flat, beijing, broken]


def hotcities():
    l, t, r, b = demo_bound()
    return [_city(DEMO_ID, city_mod.CITY_NAME, "yunhu", "yh", 2, [l, t, r, b], its=1, dom=1),
            _city(300, "北京市", "beijing", "bj", 2, [0, 2000, 1000, 1000], its=1, dom=1)]


def file_bytes(cities, dver):
    text = json.dumps({"fver": 1, "dver": dver, "cities": cities}, ensure_ascii=False,
                      separators=(",", ":"))
    return text.encode("gbk") + b"\0"


def write(out, dver=3, hver=4, package_size=-1, package_version=1):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "DVDirectory.cfg"), "wb") as f:
        f.write(file_bytes(directory(package_size, package_version), dver))
    with open(os.path.join(out, "DVHotcity.cfg"), "wb") as f:
        f.write(file_bytes(hotcities(), hver))


def add_cli(sub):
    p = sub.add_parser("cfg", help="city directory and hot city files")
    p.add_argument("--out", required=True)
    p.add_argument("--dver", type=int, default=3)
    p.add_argument("--hver", type=int, default=4)
    p.set_defaults(run=lambda a: write(a.out, a.dver, a.hver))
