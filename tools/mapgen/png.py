"""Minimal PNG writer and reader on zlib.

The writer makes 8-bit RGB or RGBA images (filter 0 on every row).  The reader
decodes what tile images may hold into 8-bit RGB or RGBA rows, top row first:
every colour type and bit depth, palettes and grey expanded to RGB, a
transparency chunk expanded to alpha, 16-bit samples cut to their high byte,
Adam7 interlacing.  It refuses a bad signature, a damaged critical chunk (length
past the end or a CRC mismatch), a missing or misplaced header, palette or image
end, a zlib error and image data too short for the image; it inflates no more
than the image needs and ignores what follows.  Ancillary chunks with a bad CRC
are skipped.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(ValueError):
    pass


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def write(width, height, pixels, alpha=True):
    """PNG bytes of top-down rows of 8-bit RGBA (alpha) or RGB pixels."""
    bpp = 4 if alpha else 3
    stride = width * bpp
    if len(pixels) != stride * height:
        raise ValueError("pixel buffer does not match the size")
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += pixels[y * stride:(y + 1) * stride]
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (SIGNATURE + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))


_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
_DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
_ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
          (0, 1, 1, 2))


def _unfilter(data, pos, width, height, bits_pp):
    """Unfiltered rows of one (sub)image; returns (rows, new position)."""
    stride = (width * bits_pp + 7) // 8
    bpp = max(1, bits_pp // 8)
    rows = []
    prev = bytearray(stride)
    for _ in range(height):
        if pos + 1 + stride > len(data):
            raise PngError("image data too short")
        ft = data[pos]
        line = bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if ft == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif ft == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif ft == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif ft == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if (pa <= pb and pa <= pc) else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 0xFF
        elif ft != 0:
            raise PngError("bad filter type")
        rows.append(line)
        prev = line
    return rows, pos


def _samples(line, width, depth, channels):
    """Samples of one row as 8-bit values (16-bit cut to the high byte); grey
    and palette samples below 8 bits stay as indices/levels here."""
    n = width * channels
    if depth == 8:
        return list(line[:n])
    if depth == 16:
        return list(line[0:2 * n:2])
    out = []
    per = 8 // depth
    mask = (1 << depth) - 1
    for i in range(n):
        byte = line[i // per]
        shift = 8 - depth * (i % per + 1)
        out.append((byte >> shift) & mask)
    return out


def read(data):
    """(width, height, bits_per_pixel, pixels) of a PNG; raises PngError."""
    data = bytes(data)
    if data[:8] != SIGNATURE:
        raise PngError("not a PNG")
    pos = 8
    ihdr = None
    plte = None
    trns = None
    idat = bytearray()
    seen_idat = False
    ended = False
    while pos < len(data):
        if pos + 8 > len(data):
            raise PngError("truncated chunk")
        length, = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        if length > 0x7FFFFFFF or pos + 12 + length > len(data):
            raise PngError("chunk past the end")
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack_from(">I", data, pos + 8 + length)
        pos += 12 + length
        critical = not (kind[0] & 0x20)
        if (zlib.crc32(kind + body) & 0xFFFFFFFF) != crc:
            if critical:
                raise PngError("CRC error")
            continue
        if ihdr is None and kind != b"IHDR":
            raise PngError("missing IHDR")
        if kind == b"IHDR":
            if ihdr is not None or length != 13:
                raise PngError("bad IHDR")
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            if seen_idat or length % 3 or length == 0 or length > 768:
                raise PngError("bad PLTE")
            plte = body
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            seen_idat = True
            idat += body
        elif kind == b"IEND":
            ended = True
            break
        elif critical:
            raise PngError("unknown critical chunk")
    if ihdr is None or not seen_idat or not ended:
        raise PngError("incomplete PNG")
    width, height, depth, ctype, comp, filt, inter = ihdr
    if (width == 0 or height == 0 or width > 0x7FFFFFFF or height > 0x7FFFFFFF
            or ctype not in _CHANNELS or depth not in _DEPTHS[ctype]
            or comp != 0 or filt != 0 or inter > 1):
        raise PngError("bad header values")
    if ctype == 3 and plte is None:
        raise PngError("palette missing")
    channels = _CHANNELS[ctype]
    bits_pp = depth * channels
    if inter == 0:
        expected = height * (1 + (width * bits_pp + 7) // 8)
    else:
        expected = 0
        for x0, y0, dx, dy in _ADAM7:
            w = (width - x0 + dx - 1) // dx
            h = (height - y0 + dy - 1) // dy
            if w > 0 and h > 0:
                expected += h * (1 + (w * bits_pp + 7) // 8)
    try:
        # Inflate no more than the image needs, so a small stream cannot
        # expand without bound.
        raw = zlib.decompressobj().decompress(bytes(idat), expected)
    except zlib.error as e:
        raise PngError("zlib: %s" % e)
    if len(raw) < expected:
        raise PngError("image data too short")
    alpha = ctype in (4, 6) or trns is not None
    out_bpp = 4 if alpha else 3
    pixels = bytearray(width * height * out_bpp)

    trns_key = None
    pal_alpha = None
    if trns is not None:
        if ctype == 3:
            pal_alpha = trns
        elif ctype == 0 and len(trns) >= 2:
            trns_key = struct.unpack_from(">H", trns)[0]
        elif ctype == 2 and len(trns) >= 6:
            trns_key = struct.unpack_from(">HHH", trns)
        else:
            alpha = ctype in (4, 6)
            out_bpp = 4 if alpha else 3
            pixels = bytearray(width * height * out_bpp)

    def put_row(y, xstart, xstep, line, w):
        s = _samples(line, w, depth, channels)
        raw16 = None
        if trns_key is not None and depth == 16:
            raw16 = [line[2 * i] << 8 | line[2 * i + 1] for i in range(w * channels)]
        for i in range(w):
            x = xstart + i * xstep
            o = (y * width + x) * out_bpp
            if ctype == 3:
                idx = s[i]
                if 3 * idx + 3 > len(plte):
                    r = g = b = 0
                else:
                    r, g, b = plte[3 * idx], plte[3 * idx + 1], plte[3 * idx + 2]
                a = pal_alpha[idx] if pal_alpha is not None and idx < len(pal_alpha) else 255
            elif ctype in (0, 4):
                v = s[i * channels]
                key_v = raw16[i * channels] if raw16 is not None else v
                if depth < 8:
                    v = v * 255 // ((1 << depth) - 1)
                r = g = b = v
                if ctype == 4:
                    a = s[i * 2 + 1]
                else:
                    a = 0 if trns_key is not None and key_v == trns_key else 255
            else:
                r, g, b = s[i * channels], s[i * channels + 1], s[i * channels + 2]
                if ctype == 6:
                    a = s[i * 4 + 3]
                else:
                    if raw16 is not None:
                        kv = tuple(raw16[i * 3:i * 3 + 3])
                    else:
                        kv = (r, g, b)
                    a = 0 if trns_key is not None and kv == tuple(trns_key) else 255
            pixels[o] = r
            pixels[o + 1] = g
            pixels[o + 2] = b
            if out_bpp == 4:
                pixels[o + 3] = a

    pos = 0
    if inter == 0:
        rows, pos = _unfilter(raw, 0, width, height, bits_pp)
        if ctype in (2, 6) and depth == 8 and trns is None:
            # The common case without per-sample work.
            stride = width * channels
            for y, line in enumerate(rows):
                pixels[y * stride:(y + 1) * stride] = line[:stride]
        else:
            for y, line in enumerate(rows):
                put_row(y, 0, 1, line, width)
    else:
        for x0, y0, dx, dy in _ADAM7:
            w = (width - x0 + dx - 1) // dx
            h = (height - y0 + dy - 1) // dy
            if w <= 0 or h <= 0:
                continue
            rows, pos = _unfilter(raw, pos, w, h, bits_pp)
            for j, line in enumerate(rows):
                put_row(y0 + j * dy, x0, dx, line, w)
    return width, height, out_bpp * 8, bytes(pixels)


def header_size(data):
    """(width, height) from the header of a PNG, or None."""
    if len(data) < 24 or data[:8] != SIGNATURE or data[12:16] != b"IHDR":
        return None
    return struct.unpack_from(">II", data, 16)
