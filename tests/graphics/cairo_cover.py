#!/usr/bin/python3
"""Reference coverage from Cairo for the raster tests.

Usage: cairo_cover.py WIDTH HEIGHT OUT
Reads shapes from standard input, one a line, in pixel units (pixel (x, y) spans x..x+1):
  poly X Y X Y ...        closed polygon, non-zero winding
  ellipse CX CY RX RY     ellipse
  stroke W X Y X Y ...    open polyline of width W, butt caps, round joins
Writes WIDTH x HEIGHT bytes of coverage (0..255), rows top-down, to OUT.

Cairo's own scan converter samples a few sub-rows a pixel, which is up to about 1/15 off the true
area; the shapes are therefore drawn 16 times larger and each pixel is the mean of its 16 x 16
block, which is the area covered to within a few thousandths.
"""
import math
import sys

import cairo


SCALE = 16


def main():
    w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    surface = cairo.ImageSurface(cairo.FORMAT_A8, w * SCALE, h * SCALE)
    ctx = cairo.Context(surface)
    ctx.scale(SCALE, SCALE)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.set_source_rgba(0, 0, 0, 1)
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        kind, v = f[0], [float(t) for t in f[1:]]
        if kind == "poly":
            ctx.move_to(v[0], v[1])
            for i in range(2, len(v), 2):
                ctx.line_to(v[i], v[i + 1])
            ctx.close_path()
            ctx.fill()
        elif kind == "ellipse":
            ctx.save()
            ctx.translate(v[0], v[1])
            ctx.scale(v[2], v[3])
            ctx.arc(0, 0, 1, 0, 2 * math.pi)
            ctx.restore()
            ctx.fill()
        elif kind == "stroke":
            ctx.set_line_width(v[0])
            ctx.set_line_cap(cairo.LINE_CAP_BUTT)
            ctx.set_line_join(cairo.LINE_JOIN_ROUND)
            ctx.move_to(v[1], v[2])
            for i in range(3, len(v), 2):
                ctx.line_to(v[i], v[i + 1])
            ctx.stroke()
        else:
            raise SystemExit("unknown shape " + kind)
    surface.flush()
    stride = surface.get_stride()
    data = bytes(surface.get_data())
    sums = [0] * (w * h)
    for sy in range(h * SCALE):
        row = data[sy * stride:sy * stride + w * SCALE]
        base = (sy // SCALE) * w
        for x in range(w):
            sums[base + x] += sum(row[x * SCALE:(x + 1) * SCALE])
    n = SCALE * SCALE
    with open(out, "wb") as f:
        f.write(bytes((v + n // 2) // n for v in sums))


if __name__ == "__main__":
    main()
