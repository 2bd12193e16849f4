"""The generated city's roads as a graph, and shortest paths over it.

Roads of the city model (city.py) cross without sharing vertices, and streets end on an arterial
only to within the 16-unit nudge that keeps vertices off tile lines.  The graph therefore puts a
node at every vertex, at every proper crossing of two roads that meet on the ground, and at the
point of a road where another road's end lies within SNAP units of it.  Expressways are elevated:
they meet each other and the arterials (interchanges), never a street.

Edges keep the road they belong to, so a path reads back as a list of (road, points) runs: the
steps of a route.  Everything is in map units (one unit is one metre on the ground).
"""

import heapq
import math

SNAP = 48          # how far a road's end may lie from the road it ends on
CELL = 1024        # bucket size for the segment search


def _cross(a, b, c, d):
    """The crossing point of segments ab and cd (strictly inside both), or None."""
    r = (b[0] - a[0], b[1] - a[1])
    s = (d[0] - c[0], d[1] - c[1])
    den = r[0] * s[1] - r[1] * s[0]
    if den == 0:
        return None
    qp = (c[0] - a[0], c[1] - a[1])
    t = (qp[0] * s[1] - qp[1] * s[0]) / den
    u = (qp[0] * r[1] - qp[1] * r[0]) / den
    if not (1e-9 < t < 1 - 1e-9 and 1e-9 < u < 1 - 1e-9):
        return None
    return t, u


def project(p, a, b):
    """(t, distance) of the point of segment ab nearest to p."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2))
    return t, math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy))


def _meet(ca, cb):
    """Whether roads of classes ca and cb join where they cross."""
    if ca == "expressway" or cb == "expressway":
        return ca != "street" and cb != "street"
    return True


class RoadGraph:
    """Nodes are integer points; adj[node] lists (other node, length, road index)."""

    def __init__(self, roads):
        self.roads = roads
        # Cut points of every segment: road index, segment index -> list of (t, point).
        cuts = {}
        segs = []
        buckets = {}
        for ri, r in enumerate(roads):
            pts = [tuple(p) for p in r["points"]]
            for si, (a, b) in enumerate(zip(pts, pts[1:])):
                segs.append((ri, si, a, b))
                for key in self._cells(a, b, SNAP):
                    buckets.setdefault(key, []).append(len(segs) - 1)
        seen = set()
        for cell in buckets.values():
            for i in range(len(cell)):
                for j in range(i + 1, len(cell)):
                    x, y = cell[i], cell[j]
                    if (x, y) in seen:
                        continue
                    seen.add((x, y))
                    ri, si, a, b = segs[x]
                    rj, sj, c, d = segs[y]
                    if ri == rj or not _meet(roads[ri]["class"], roads[rj]["class"]):
                        continue
                    hit = _cross(a, b, c, d)
                    if hit:
                        t, u = hit
                        p = (int(round(a[0] + t * (b[0] - a[0]))), int(round(a[1] + t * (b[1] - a[1]))))
                        cuts.setdefault((ri, si), []).append((t, p))
                        cuts.setdefault((rj, sj), []).append((u, p))
        # Road ends that stop short of (or just past) the road they end on.
        for ri, r in enumerate(roads):
            for end in (tuple(r["points"][0]), tuple(r["points"][-1])):
                best = None
                for key in self._cells(end, end, SNAP):
                    for k in buckets.get(key, ()):
                        rj, sj, c, d = segs[k]
                        if rj == ri or not _meet(r["class"], roads[rj]["class"]):
                            continue
                        t, dist = project(end, c, d)
                        if dist <= SNAP and (best is None or dist < best[0]):
                            best = (dist, rj, sj, t)
                if best and best[0] > 0:
                    _, rj, sj, t = best
                    c, d = segs_point(roads, rj, sj)
                    p = (int(round(c[0] + t * (d[0] - c[0]))), int(round(c[1] + t * (d[1] - c[1]))))
                    if p != end:
                        cuts.setdefault((rj, sj), []).append((t, p))
                        cuts.setdefault(("end", ri), []).append((end, p))
        self.adj = {}
        for ri, r in enumerate(roads):
            pts = [tuple(p) for p in r["points"]]
            for si, (a, b) in enumerate(zip(pts, pts[1:])):
                inner = sorted(cuts.get((ri, si), []))
                chain = [a] + [p for _, p in inner] + [b]
                for p, q in zip(chain, chain[1:]):
                    self._link(p, q, ri)
            for end, p in cuts.get(("end", ri), []):
                self._link(end, p, ri)
        # The few streets that reach no other road form islands; routes keep to the main network.
        self.main = set()
        for n in self.adj:
            if n in self.main:
                continue
            part, todo = {n}, [n]
            while todo:
                for m, _, _ in self.adj[todo.pop()]:
                    if m not in part:
                        part.add(m)
                        todo.append(m)
            if len(part) > len(self.main):
                self.main = part

    @staticmethod
    def _cells(a, b, margin):
        x0, x1 = sorted((a[0], b[0]))
        y0, y1 = sorted((a[1], b[1]))
        for cx in range(int((x0 - margin) // CELL), int((x1 + margin) // CELL) + 1):
            for cy in range(int((y0 - margin) // CELL), int((y1 + margin) // CELL) + 1):
                yield cx, cy

    def _link(self, p, q, road):
        if p == q:
            return
        length = math.hypot(q[0] - p[0], q[1] - p[1])
        self.adj.setdefault(p, []).append((q, length, road))
        self.adj.setdefault(q, []).append((p, length, road))

    def nearest_edge(self, point, classes=None):
        """(distance, a, b, t, road) of the graph edge nearest to point; classes limits the roads."""
        best = None
        for a, links in self.adj.items():
            if a not in self.main:
                continue
            for b, _, road in links:
                if a >= b or (classes and self.roads[road]["class"] not in classes):
                    continue
                t, dist = project(point, a, b)
                if best is None or dist < best[0]:
                    best = (dist, a, b, t, road)
        return best

    def attach(self, point, classes=None):
        """The point of the road network nearest to point, and its links into the graph:
        (on_road_point, [(node, length, road), ...])."""
        dist, a, b, t, road = self.nearest_edge(point, classes)
        p = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
        p = (int(round(p[0])), int(round(p[1])))
        return p, [(a, math.hypot(p[0] - a[0], p[1] - a[1]), road), (b, math.hypot(p[0] - b[0], p[1] - b[1]), road)]

    def shortest(self, start, goal, cost=None, classes=None):
        """The shortest path from the road point nearest start to the one nearest goal, as a list
        of (road index, [points]) runs in travel order, or None.  cost(road, length) weighs an
        edge (default: its length)."""
        cost = cost or (lambda road, length: length)
        sp, slinks = self.attach(start, classes)
        gp, glinks = self.attach(goal, classes)
        goal_links = {n: (length, road) for n, length, road in glinks}
        dist = {}
        back = {}
        heap = []
        for n, length, road in slinks:
            c = cost(road, length)
            if n not in dist or c < dist[n]:
                dist[n] = c
                back[n] = (sp, road)
                heapq.heappush(heap, (c, n))
        best = None
        if slinks[0][2] == glinks[0][2] and {slinks[0][0], slinks[1][0]} == {glinks[0][0], glinks[1][0]}:
            # Both ends on one edge: straight along it.
            best = (cost(slinks[0][2], math.hypot(gp[0] - sp[0], gp[1] - sp[1])), None)
        done = set()
        while heap:
            c, n = heapq.heappop(heap)
            if n in done:
                continue
            done.add(n)
            if best is not None and c >= best[0]:
                break
            if n in goal_links:
                length, road = goal_links[n]
                total = c + cost(road, length)
                if best is None or total < best[0]:
                    best = (total, n)
            for m, length, road in self.adj.get(n, ()):
                if classes and self.roads[road]["class"] not in classes:
                    continue
                nc = c + cost(road, length)
                if m not in dist or nc < dist[m]:
                    dist[m] = nc
                    back[m] = (n, road)
                    heapq.heappush(heap, (nc, m))
        if best is None:
            return None
        if best[1] is None:
            return [(slinks[0][2], [sp, gp])]
        # Walk back: (point, road of the edge that led to it).
        last = best[1]
        seq = [(gp, goal_links[last][1])]
        n = last
        while n != sp:
            prev, road = back[n]
            seq.append((n, road))
            n = prev
        seq.append((sp, None))
        seq.reverse()
        runs = []
        for (p, _), (q, road) in zip(seq, seq[1:]):
            if runs and runs[-1][0] == road:
                runs[-1][1].append(q)
            else:
                runs.append((road, [p, q]))
        return runs


def segs_point(roads, ri, si):
    pts = roads[ri]["points"]
    return tuple(pts[si]), tuple(pts[si + 1])


def length(points):
    return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(points, points[1:]))
