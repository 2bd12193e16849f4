#!/usr/bin/env python3
"""Draws a map tile's shapes with Cairo, as the expected picture of the grid layer's pixel tests.

Input (stdin), one shape a line, screen pixels with y downward:
  SIZE w h
  BG r g b
  POLY r g b a x1 y1 x2 y2 ...          filled polygon
  LINE r g b a width cap x1 y1 x2 y2 ... stroked line; cap 0 butt, 1 square
  IMAGE x y w h path                    raw RGBA rows (first row at the top) at (x, y)
Writes raw RGBA rows, top first, to the path given as the only argument.
"""
import sys

import cairo


def main():
    surface = ctx = None
    for line in sys.stdin:
        p = line.split()
        if not p:
            continue
        if p[0] == "SIZE":
            surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(p[1]), int(p[2]))
            ctx = cairo.Context(surface)
            ctx.set_antialias(cairo.ANTIALIAS_NONE)
        elif p[0] == "BG":
            ctx.set_source_rgb(*[int(v) / 255.0 for v in p[1:4]])
            ctx.paint()
        elif p[0] == "POLY":
            ctx.set_source_rgba(*[int(v) / 255.0 for v in p[1:5]])
            v = list(map(float, p[5:]))
            ctx.move_to(v[0], v[1])
            for i in range(2, len(v), 2):
                ctx.line_to(v[i], v[i + 1])
            ctx.close_path()
            ctx.fill()
        elif p[0] == "LINE":
            ctx.set_source_rgba(*[int(v) / 255.0 for v in p[1:5]])
            ctx.set_line_width(float(p[5]))
            ctx.set_line_cap(cairo.LINE_CAP_SQUARE if p[6] == "1" else cairo.LINE_CAP_BUTT)
            ctx.set_line_join(cairo.LINE_JOIN_MITER)
            v = list(map(float, p[7:]))
            ctx.move_to(v[0], v[1])
            for i in range(2, len(v), 2):
                ctx.line_to(v[i], v[i + 1])
            ctx.stroke()
        elif p[0] == "IMAGE":
            x, y, w, h = (int(v) for v in p[1:5])
            raw = open(p[5], "rb").read()
            img = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
            data = img.get_data()
            stride = img.get_stride()
            for r in range(h):
                for c in range(w):
                    o = (r * w + c) * 4
                    red, green, blue, alpha = raw[o], raw[o + 1], raw[o + 2], raw[o + 3]
                    q = r * stride + c * 4
                    data[q:q + 4] = bytes((blue * alpha // 255, green * alpha // 255, red * alpha // 255, alpha))
            img.mark_dirty()
            ctx.set_source_surface(img, x, y)
            ctx.paint()
    surface.flush()
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = surface.get_data()
    out = bytearray()
    for r in range(h):
        for c in range(w):
            q = r * stride + c * 4
            b, g, red, a = data[q], data[q + 1], data[q + 2], data[q + 3]
            if a:
                red, g, b = red * 255 // a, g * 255 // a, b * 255 // a
            out += bytes((red, g, b, a))
    open(sys.argv[1], "wb").write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
