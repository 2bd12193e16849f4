#!/usr/bin/env python3
"""Sample data for the map engine: a synthetic city as vector tiles, and the
reference computations that the engine's tests compare against.

Commands (all output is JSON on standard output unless said):

  mapgen.py --seed N --out DIR [--version V]
  mapgen.py gen --seed N --out DIR [--version V]
      Builds the city of seed N and writes
        DIR/city.json          centre, bound, version, the feature-type table,
                               the city in map units (roads with class, width
                               and centre line; areas; buildings with heights
                               in metres (the tiles carry them scaled, see
                               tiles.height_units);
                               places with name, kind, point, address, rank,
                               display nibbles and id words; the image; bus
                               lines along the roads with their stops) and
                               the list of tiles
        DIR/emblem.png         the image placed on the central square
        DIR/tiles/<CID>.bin    entity bytes of every tile of rows 0-11 that
                               covers the city, named by the map cache key
        DIR/tiles/<CID>.json   what the reader decodes them to (screen 0 form)
      The same seed always gives the same bytes.

  mapgen.py read FILE... [--screen S] [--record] [--level L] [--list]
      Decodes entity bytes (or, with --record, stored tile records) into the
      dump described in reader.py; several files (or --list) give a list.  Screen 0 lists
      every point label with both display classes; 1 or 2 list only those
      meant for that screen.  A record that fails gives {"ok": 0, "error"}.
      With --level the dump is thinned as a map layer gets it at that request
      level (the row is taken from the file's CID name).

  mapgen.py grid --kind map|dom|its --level L --rect l,t,r,b [--up U]
                 [--world l,t,r,b]
  mapgen.py grid --batch FILE
      Tile keys covering a rectangle (left, top, right, bottom, y north), as the
      engine's queries enumerate them, each with its "cid" and "rid" texts.
      The batch file holds a list of {"kind", "level", "rect", "up", "world"};
      the answer is the list of key lists.

  mapgen.py dp FILE
      Douglas-Peucker of {"bits": 16|32, "count", "length", "tolerance",
      "points": [flat ints]} (or a list of them) into {"result", "count",
      "length", "points"}; result 0 means refused and nothing changed.

  mapgen.py labels --tiles DIR --level L --rect l,t,r,b [--up U] [--city]
      Merged road-name labels of a view, from the tiles in DIR (or, with
      --city, from DIR/city.json's roads): a list of {"style", "name",
      "parts", "points": [x, y, z, ...]} in a canonical order.

  mapgen.py record FILE OUT [--version V] [--raw]
      Wraps entity bytes into a stored tile record (zlib unless --raw).

  mapgen.py cfg ...    the offline packages' configuration files (cfg.py)
  mapgen.py vmp ...    offline city packages (vmp.py)
  mapgen.py sat ...    satellite tiles of the city (satellite.py)

  mapgen.py its --city DIR --rid RID [--step N]
      What a traffic tile holds at a state step: its sorted style values (base
      + state), shape tag and bits per state (traffic.py). The traffic packages
      and event answers themselves are made by the local map service from the
      city's roads when asked.

Modules: features (feature types), grid (levels, keys, texts), geom (clipping,
thinning), png, entity (writer), reader, city (the model), tiles (cutting),
labels (merging), records (how tiles travel), satellite and traffic, roadgraph
(the roads as a graph, shortest paths) and buslines (the city's bus lines).
"""

import argparse
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import buslines             # noqa: E402
import city as city_mod      # noqa: E402
import features              # noqa: E402
import geom                  # noqa: E402
import grid                  # noqa: E402
import labels as labels_mod  # noqa: E402
import reader                # noqa: E402
import records               # noqa: E402
import tiles as tiles_mod    # noqa: E402
import cfg as cfg_mod        # noqa: E402
import vmp as vmp_mod        # noqa: E402
import satellite as sat_mod  # noqa: E402
import traffic as its_mod    # noqa: E402


def _dump(obj, fp):
    fp.write(json.dumps(obj, ensure_ascii=True, separators=(",", ":")))
    fp.write("\n")


def _rect(text):
    v = [int(x) for x in text.split(",")]
    if len(v) != 4:
        raise argparse.ArgumentTypeError("rectangle needs left,top,right,bottom")
    return v


def generate(seed, out, version=city_mod.DATA_VERSION):
    c = city_mod.build(seed)
    c["version"] = version
    tdir = os.path.join(out, "tiles")
    os.makedirs(tdir, exist_ok=True)
    listing = []
    for key, data, _ in tiles_mod.build(c):
        cid = grid.map_cid(key)
        with open(os.path.join(tdir, cid + ".bin"), "wb") as f:
            f.write(data)
        with open(os.path.join(tdir, cid + ".json"), "w") as f:
            _dump(reader.read(data, 0), f)
        listing.append({"cid": cid, "rid": grid.map_rid(key), "row": key["row"],
                        "bound": key["bound"], "bytes": len(data)})
    img = dict(c["image"])
    png_bytes = img.pop("png")
    with open(os.path.join(out, "emblem.png"), "wb") as f:
        f.write(png_bytes)
    img["file"] = "emblem.png"
    img["png_md5"] = hashlib.md5(png_bytes).hexdigest()
    doc = {"seed": seed, "version": version, "name": c["name"], "centre": c["centre"],
           "bound": c["bound"], "features": features.as_json(), "roads": c["roads"],
           "areas": c["areas"], "buildings": c["buildings"], "places": c["places"],
           "image": img, "bus_lines": buslines.build(c), "rows": list(tiles_mod.ROWS), "tiles": listing}
    with open(os.path.join(out, "city.json"), "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, ensure_ascii=False, separators=(",", ":")))
        f.write("\n")
    return doc


def load_city(out):
    """city.json of a generated folder with the image bytes put back."""
    with open(os.path.join(out, "city.json"), encoding="utf-8") as f:
        c = json.load(f)
    with open(os.path.join(out, c["image"]["file"]), "rb") as f:
        c["image"]["png"] = f.read()
    return c


def _key_json(k):
    d = dict(k)
    d["cid"], d["rid"] = grid.texts(k)
    return d


def cmd_grid(a):
    if a.batch:
        with open(a.batch) as f:
            qs = json.load(f)
        res = [[_key_json(k) for k in grid.query(q["kind"], q["level"], q["rect"], q.get("up", 0),
                                                   tuple(q.get("world", grid.WORLD)))]
               for q in qs]
    else:
        res = [_key_json(k) for k in grid.query(a.kind, a.level, a.rect, a.up,
                                                tuple(a.world) if a.world else grid.WORLD)]
    _dump(res, sys.stdout)


def _dp_one(q):
    ok, count, length, pts = geom.douglas_peucker(q["points"], q["count"], q["length"],
                                                  q["tolerance"], q["bits"])
    return {"result": ok, "count": count, "length": length, "points": pts}


def cmd_dp(a):
    with open(a.file) as f:
        q = json.load(f)
    _dump([_dp_one(x) for x in q] if isinstance(q, list) else _dp_one(q), sys.stdout)


def cmd_read(a):
    out = []
    for path in a.files:
        with open(path, "rb") as f:
            data = f.read()
        if a.record:
            try:
                _, data = records.open_record(data)
            except records.RecordError as e:
                out.append({"ok": 0, "error": str(e)})
                continue
        dump = reader.read(data, a.screen)
        if a.level is not None and dump["ok"]:
            row = int(os.path.basename(path)[1:3])
            r = grid.MAP_ROWS[row]
            dump = reader.rare(dump, r[0], r[2], a.level)
        out.append(dump)
    _dump(out[0] if len(out) == 1 and not a.list else out, sys.stdout)


def cmd_labels(a):
    if a.city:
        res = labels_mod.from_city(load_city(a.tiles), a.level, a.rect, a.up)
    else:
        keyed = []
        for k in grid.query("map", a.level, a.rect, a.up):
            path = os.path.join(a.tiles, "tiles", grid.map_cid(k) + ".bin")
            if not os.path.exists(path):
                path = os.path.join(a.tiles, grid.map_cid(k) + ".bin")
            if not os.path.exists(path):
                continue
            with open(path, "rb") as f:
                keyed.append((k, reader.read(f.read(), 0)))
        res = labels_mod.merge(keyed)
    _dump(labels_mod.canonical(res), sys.stdout)


def cmd_record(a):
    with open(a.file, "rb") as f:
        data = f.read()
    with open(a.out, "wb") as f:
        f.write(records.make_record(data, a.version, pack=not a.raw))


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    if not argv or argv[0].startswith("-"):
        argv.insert(0, "gen")
    p = argparse.ArgumentParser(prog="mapgen.py", description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="cmd", required=True)
    g = sub.add_parser("gen")
    g.add_argument("--seed", type=int, default=1)
    g.add_argument("--out", required=True)
    g.add_argument("--version", type=int, default=city_mod.DATA_VERSION)
    r = sub.add_parser("read")
    r.add_argument("files", nargs="+")
    r.add_argument("--screen", type=int, default=0, choices=(0, 1, 2))
    r.add_argument("--record", action="store_true")
    r.add_argument("--level", type=int)
    r.add_argument("--list", action="store_true")
    q = sub.add_parser("grid")
    q.add_argument("--kind", choices=("map", "dom", "its"), default="map")
    q.add_argument("--level", type=int)
    q.add_argument("--rect", type=_rect)
    q.add_argument("--up", type=int, default=0)
    q.add_argument("--world", type=_rect)
    q.add_argument("--batch")
    d = sub.add_parser("dp")
    d.add_argument("file")
    lb = sub.add_parser("labels")
    lb.add_argument("--tiles", required=True)
    lb.add_argument("--level", type=int, required=True)
    lb.add_argument("--rect", type=_rect, required=True)
    lb.add_argument("--up", type=int, default=0)
    lb.add_argument("--city", action="store_true")
    rc = sub.add_parser("record")
    rc.add_argument("file")
    rc.add_argument("out")
    rc.add_argument("--version", type=int, default=city_mod.DATA_VERSION)
    rc.add_argument("--raw", action="store_true")
    cfg_mod.add_cli(sub)
    vmp_mod.add_cli(sub)
    sat_mod.add_cli(sub)
    its_mod.add_cli(sub)
    a = p.parse_args(argv)
    if getattr(a, "run", None):
        a.run(a)
    elif a.cmd == "gen":
        doc = generate(a.seed, a.out, a.version)
        print("%d tiles, %d roads, %d places, %d buildings in %s"
              % (len(doc["tiles"]), len(doc["roads"]), len(doc["places"]),
                 len(doc["buildings"]), a.out), file=sys.stderr)
    elif a.cmd == "read":
        cmd_read(a)
    elif a.cmd == "grid":
        if not a.batch and (a.level is None or a.rect is None):
            p.error("grid needs --level and --rect, or --batch")
        cmd_grid(a)
    elif a.cmd == "dp":
        cmd_dp(a)
    elif a.cmd == "labels":
        cmd_labels(a)
    elif a.cmd == "record":
        cmd_record(a)
    return 0


if __name__ == "__main__":
    sys.exit(main())
